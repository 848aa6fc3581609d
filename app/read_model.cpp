#include "app/read_model.h"

#include <algorithm>
#include <cstdio>

#include "app/guard.h"
#include "ltb/byte_reader.h"
#include "ltb/reader.h"
#include "model/layouts.h"
#include "platform/console.h"
#include "platform/files.h"

namespace korvex {

namespace {

// The bytes of a header without command string: its version number and
// counts are small, so their high bytes are zero, which text never holds.
constexpr std::size_t HEADER_BYTES = 98;

// The header's version number is the u16 at this offset.
constexpr std::size_t VERSION_OFFSET = 20;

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

std::vector<std::uint8_t> ModelInput::head(std::size_t n) const {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(n, size_)));
  if (!file_) {
    std::copy(data_, data_ + bytes.size(), bytes.begin());
    return bytes;
  }
  // The readers seek before each read of theirs: the file's position is free.
  const bool read = seekFile(file_->file(), 0);
  bytes.resize(read ? std::fread(bytes.data(), 1, bytes.size(), file_->file()) : 0);
  return bytes;
}

std::unique_ptr<ByteReader> ModelInput::reader() const {
  if (file_) return std::make_unique<ByteReader>(file_->file(), size_);
  return std::make_unique<ByteReader>(data_, static_cast<std::size_t>(size_));
}

ModelReading readModel(const ModelInput& input, const Options& named, const RunContext& run, ReadingText text,
                       Console* shownOn) {
  ModelReading reading;
  Options options = named;
  const bool shown = text == ReadingText::Shown && shownOn != nullptr;
  const bool keep = text == ReadingText::Kept || text == ReadingText::KeptForTerminal;
  Console own(keep ? Console::Mode::Capture : Console::Mode::Silent, KEPT_TEXT_LIMIT);
  own.setTerminal(text == ReadingText::KeptForTerminal);
  Console& console = shown ? *shownOn : own;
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
  reading.printed = own.captured();
  reading.printedLost = own.captureOverflowed();
  return reading;
}

std::optional<Stop> headerStop(const ModelInput& input, const std::string& path) {
  if (input.size() == 0) return Stop(path + " is empty", EXIT_END_OF_FILE, Stop::Shown::Line, "the file is empty");
  const std::vector<std::uint8_t> bytes = input.head(HEADER_BYTES);
  if (bytes.empty()) return std::nullopt;
  for (std::uint8_t byte : bytes) {
    if (byte == 0x7f || !textByte(byte)) return std::nullopt;
  }
  return Stop(path + " is not an LTB model", EXIT_END_OF_FILE, Stop::Shown::Line, "not an LTB model");
}

std::uint16_t headerGame(const ModelInput& input) {
  // A header cut short reads as its bytes with zeros after them.
  const std::vector<std::uint8_t> bytes = input.head(VERSION_OFFSET + 2);
  ByteReader in(bytes.data(), bytes.size());
  return detectGame(in);
}

std::optional<std::uint16_t> headerVersion(const ModelInput& input) {
  const std::vector<std::uint8_t> bytes = input.head(VERSION_OFFSET + 2);
  if (bytes.size() < VERSION_OFFSET + 2) return std::nullopt;
  ByteReader in(bytes.data(), bytes.size());
  in.seekFromStart(static_cast<std::int64_t>(VERSION_OFFSET));
  return in.u16();
}

}  // namespace korvex
