#include "app/read_model.h"

#include "app/guard.h"
#include "ltb/byte_reader.h"
#include "ltb/reader.h"
#include "model/layouts.h"
#include "platform/console.h"

namespace korvex {

namespace {

// The bytes of a header without command string: its version number and
// counts are small, so their high bytes are zero, which text never holds.
constexpr std::size_t HEADER_BYTES = 98;

// The header's version number is the u16 at this offset.
constexpr std::int64_t VERSION_OFFSET = 20;

// Whether byte can stand in text: printable ASCII, a blank or line end, or
// a byte of a UTF-8 sequence.
bool textByte(unsigned char byte) { return byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r'; }

}  // namespace

ModelInput::ModelInput(const std::string& path, const std::string& name) : name_(name) {
  file_.emplace(path);
  size_ = file_->size();
}

ModelInput::ModelInput(const std::uint8_t* data, std::size_t size, std::string name)
    : data_(data), size_(size), name_(std::move(name)) {}

std::unique_ptr<ByteReader> ModelInput::reader() const {
  if (file_) return std::make_unique<ByteReader>(file_->file(), size_);
  return std::make_unique<ByteReader>(data_, static_cast<std::size_t>(size_));
}

ModelReading readModel(const ModelInput& input, const Options& named, const RunContext& run, ReadingText text) {
  ModelReading reading;
  Options options = named;
  Console console(text == ReadingText::Dropped ? Console::Mode::Silent : Console::Mode::Capture);
  console.setTerminal(text == ReadingText::KeptForTerminal);
  reading.model.inputPath = input.name();
  reading.stop = runGuarded([&] {
    std::unique_ptr<ByteReader> in = input.reader();
    if ((options.profile & GAME_BITS) == 0) options.profile |= detectGame(*in);
    readLtbBytes(*in, reading.model, options, run, console);
    // The last read ran past the end and no read came after it to stop the run.
    reading.incomplete = in->endOfFile();
    reading.endsAtLastByte = !in->endOfFile() && in->position() == in->size();
  });
  reading.profile = options.profile;
  reading.printed = console.captured();
  return reading;
}

std::optional<Stop> headerStop(const ModelInput& input, const std::string& path) {
  if (input.size() == 0) return Stop(path + " is empty", EXIT_END_OF_FILE, Stop::Shown::Line, "the file is empty");
  unsigned char bytes[HEADER_BYTES];
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), sizeof bytes));
  if (runGuarded([&] { input.reader()->read(bytes, static_cast<std::int64_t>(n)); })) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] == 0x7f || !textByte(bytes[i])) return std::nullopt;
  }
  return Stop(path + " is not an LTB model", EXIT_END_OF_FILE, Stop::Shown::Line, "not an LTB model");
}

std::uint16_t headerGame(const ModelInput& input) {
  std::uint16_t game = layoutOfOtherVersions().game;  // a header too short to name a version
  (void)runGuarded([&] { game = detectGame(*input.reader()); });
  return game;
}

std::optional<std::uint16_t> headerVersion(const ModelInput& input) {
  if (input.size() < VERSION_OFFSET + 2) return std::nullopt;
  std::uint16_t version = 0;
  if (runGuarded([&] {
        std::unique_ptr<ByteReader> in = input.reader();
        in->seekFromStart(VERSION_OFFSET);
        version = in->u16();
      })) {
    return std::nullopt;
  }
  return version;
}

}  // namespace korvex
