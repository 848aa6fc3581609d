#include "fuzz/fuzz_entry.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "app/convert_model.h"
#include "app/find_layout.h"
#include "app/guard.h"
#include "app/read_model.h"
#include "app/run_options.h"
#include "gltf/glb.h"
#include "lta/document.h"
#include "ltb/reader.h"
#include "lta/memory_sink.h"
#include "model/layouts.h"
#include "model/model_check.h"
#include "parse/document.h"
#include "platform/console.h"

namespace korvex {

namespace {

// The threads of a single run's writers.
constexpr unsigned FUZZ_WRITER_THREADS = 4;

// The .glb bytes counted and dropped: a hostile file may make a huge one.
class DiscardGlb final : public GlbOutput {
 public:
  void write(const std::uint8_t*, std::size_t size) override { bytes_ += size; }

 private:
  std::uint64_t bytes_ = 0;
};

// The document is formatted as a single run formats it: on threads.
RunContext onThreads() {
  RunContext run;
  run.writerThreads = FUZZ_WRITER_THREADS;
  return run;
}

// -auto's trials on input: every layout read, checked and, where two fit,
// the texts hashed.
void tryEveryLayout(const ModelInput& input, const Options& options) {
  (void)runGuarded([&] { (void)chooseLayout(input, options, onThreads()); });
}

// The .glb of the model that options read, as -glb writes it: after the
// writers' check.
void writeGlbNowhere(const ModelInput& input, const Options& options) {
  const ModelReading reading = readModel(input, options);
  if (reading.stop) return;
  Options read = options;
  read.profile = reading.profile;
  (void)runGuarded([&] {
    checkModel(reading.model, read);
    DiscardGlb out;
    GlbMends mends;
    writeGlb(reading.model, read, onThreads(), out, mends);
  });
}

}  // namespace

std::uint16_t fuzzLayout(std::uint8_t first) {
  // The quotient picks the game and the remainder the view bit: with three games, byte 9 gives 9 %
  // 6 = 3, so LAYOUTS[1] with VIEW_MODEL.
  unsigned pick = first % (2 * LAYOUTS.size());
  std::uint16_t game = LAYOUTS[pick / 2].game;
  return static_cast<std::uint16_t>(pick % 2 != 0 ? game | VIEW_MODEL : game);
}

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Options options;
  options.profile = fuzzLayout(data[0]);
  int status = EXIT_OK;
  {
    MemorySink sink(std::size_t{64} << 20);  // a huge document is cut off there, with status 0
    Console console(Console::Mode::Silent);
    status = convertBytes(data + 1, size - 1, options, onThreads(), sink, console);
  }
  const ModelInput input(data + 1, size - 1);
  tryEveryLayout(input, options);
  writeGlbNowhere(input, options);
  return status;
}

Options fuzzParseOptions(std::uint8_t layout, std::uint8_t switches) {
  Options options;
  options.profile = fuzzLayout(layout);
  options.withLods = (switches & 1) == 0;
  options.withAnims = (switches & 2) == 0;
  options.withSockets = (switches & 4) == 0;
  options.withChildModels = (switches & 8) == 0;
  options.withWeightSets = (switches & 16) == 0;
  options.withBones = (switches & 32) == 0;
  return options;
}

namespace {

// The document of model, or none when the writer stops (a text past the
// sink's limit included).
std::optional<std::string> writtenText(const Model& model, const Options& options) {
  MemorySink sink(std::size_t{64} << 20);
  SilentProgress silent;
  if (runGuarded([&] { writeLtaDocument(sink, model, options, onThreads(), silent); })) return std::nullopt;
  return sink.text();
}

}  // namespace

int fuzzParseInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const Options options = fuzzParseOptions(data[0], data[1]);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  Model model;
  if (std::optional<Stop> stop = runGuarded([&] { model = parseLtaDocument(bytes, "fuzz.lta", options); })) {
    return stop->status();
  }
  const std::optional<std::string> text = writtenText(model, options);
  if (!text) return EXIT_INVALID_NUMBER;
  Model again;
  const std::optional<Stop> stop = runGuarded([&] { again = parseLtaDocument(*text, "fuzz.lta", options); });
  if (stop || writtenText(again, options) != text) std::abort();  // a document korvex wrote that does not come back
  return EXIT_OK;
}

std::vector<std::uint8_t> ltaFuzzSeed(const std::vector<std::uint8_t>& ltb, std::uint8_t layout, std::uint8_t switches) {
  const Options options = fuzzParseOptions(layout, switches);
  Model model;
  Console silent(Console::Mode::Silent);
  ByteReader in(ltb.data(), ltb.size());
  if (runGuarded([&] { readLtbBytes(in, model, options, RunContext(), silent); })) return {};
  const std::optional<std::string> text = writtenText(model, options);
  if (!text) return {};
  std::vector<std::uint8_t> seed{layout, switches};
  seed.insert(seed.end(), text->begin(), text->end());
  return seed;
}

int fuzzFileInput(const std::string& path, std::uint16_t profile, std::size_t textLimit) {
  Options options;
  options.profile = profile;
  options.debug = true;
  int status = EXIT_OK;
  std::optional<Stop> unopened = runGuarded([&] {
    const ModelInput input(path, path);
    MemorySink sink(textLimit);
    Console console(Console::Mode::Silent);
    status = convertInput(input, options, onThreads(), sink, console);
  });
  return unopened ? unopened->status() : status;
}

}  // namespace korvex
