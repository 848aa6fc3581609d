// Replays the committed fuzz corpus and every input that ever crashed: each
// must end in a clean exit status.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/fuzz_layouts.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

TEST(FuzzCorpus, EveryInputEndsCleanly) {
  std::size_t inputs = 0;
  for (const char* folder : {"/fuzz/corpus", "/fuzz/regressions"}) {
    std::filesystem::path dir = std::string(KORVEX_SOURCE_DIR) + folder;
    if (!std::filesystem::exists(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
      std::string bytes = readFile(entry.path().string());
      int status = fuzzOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      EXPECT_TRUE(status >= 0 && status <= 4) << entry.path() << " ended with " << status;
      ++inputs;
    }
  }
  RecordProperty("inputs", static_cast<int>(inputs));
}

}  // namespace
}  // namespace korvex::test
