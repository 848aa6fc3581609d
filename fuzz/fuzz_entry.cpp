#include "fuzz/fuzz_entry.h"

#include <optional>

#include "app/convert_model.h"
#include "app/find_layout.h"
#include "app/guard.h"
#include "app/read_model.h"
#include "app/run_options.h"
#include "gltf/glb.h"
#include "lta/memory_sink.h"
#include "model/layouts.h"
#include "model/model_check.h"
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
