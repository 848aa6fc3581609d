// Replays the committed fuzz corpus and every input that ever crashed: each
// must end in a clean exit status, in memory and again through the file path
// with -debug, so that the dump code runs on every input too. Then the example
// with each of its bytes changed, converted whole in memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/fuzz_entry.h"
#include "model/layouts.h"
#include "model/stop.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

std::vector<std::filesystem::path> corpusInputs() {
  std::vector<std::filesystem::path> inputs;
  for (const char* folder : {"/fuzz/corpus", "/fuzz/regressions"}) {
    std::filesystem::path dir = std::string(KORVEX_SOURCE_DIR) + folder;
    if (!std::filesystem::exists(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
      inputs.push_back(entry.path());
    }
  }
  return inputs;
}

bool cleanStatus(int status) { return status >= 0 && status <= 4; }

// The fuzz input that converts bytes under profile: its layout byte first.
std::vector<std::uint8_t> fuzzInput(std::uint16_t profile, const std::vector<std::uint8_t>& bytes) {
  for (unsigned b = 0; b < 256; ++b) {
    if (fuzzLayout(static_cast<std::uint8_t>(b)) != profile) continue;
    std::vector<std::uint8_t> input{static_cast<std::uint8_t>(b)};
    input.insert(input.end(), bytes.begin(), bytes.end());
    return input;
  }
  throw std::invalid_argument("no layout byte for profile " + std::to_string(profile));
}

// The committed inputs were made for these layouts: a layout byte that came
// to mean another one would replay them under the wrong layout unnoticed.
TEST(FuzzCorpus, LayoutByteKeepsItsMeaning) {
  const struct {
    std::uint8_t byte;
    std::uint16_t profile;
  } cases[] = {{0, P_ROE},   {1, P_ROE | P_VIEW},   {2, P_TRON}, {3, P_TRON | P_VIEW},
               {4, P_CARMS}, {5, P_CARMS | P_VIEW}, {6, P_ROE},  {255, P_TRON | P_VIEW}};
  for (const auto& c : cases) EXPECT_EQ(fuzzLayout(c.byte), c.profile) << "layout byte " << int{c.byte};
}

TEST(FuzzCorpus, EveryInputEndsCleanly) {
  std::vector<std::filesystem::path> inputs = corpusInputs();
  for (const std::filesystem::path& input : inputs) {
    std::string bytes = readFile(input.string());
    int status = fuzzOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(cleanStatus(status)) << input << " ended with " << status;
  }
  RecordProperty("inputs", static_cast<int>(inputs.size()));
}

// The same inputs as LTB files read from disk with -debug on. The document
// text is cut off after 1 MiB: the dumps and the reader are what this covers,
// and some inputs legitimately expand into very large documents.
TEST(FuzzCorpus, EveryInputEndsCleanlyFromAFileWithDumps) {
  constexpr std::size_t TEXT_LIMIT = std::size_t{1} << 20;
  for (const std::filesystem::path& input : corpusInputs()) {
    std::string bytes = readFile(input.string());
    if (bytes.empty()) continue;
    TempDir dir;
    const std::string ltb = dir.file("in.ltb");
    writeFile(ltb, std::vector<std::uint8_t>(bytes.begin() + 1, bytes.end()));
    int status = fuzzFileInput(ltb, fuzzLayout(static_cast<std::uint8_t>(bytes[0])), TEXT_LIMIT);
    EXPECT_TRUE(cleanStatus(status)) << input << " ended with " << status;
    int inMemory = fuzzOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(status, inMemory) << input << ": the file path with dumps ends otherwise than in memory";
  }
}

// Every byte of the whole file set to 0 and to 0xFF and moved one up and one
// down (wrapping): every section meets counts, indices, types and lengths that
// are slightly or wildly off. Each file ends in an exit status of a run, with
// no crash or sanitizer report. The example is laid out for Rubies of Eventide
// and for Combat Arms, the two ways the reader takes the geometry and the
// node tracks (Tron reads as the first; -view adds the pose slot the second
// has).
TEST(MutatedExample, EveryByteChangedEndsCleanly) {
  for (std::uint16_t profile : {P_ROE, P_CARMS}) {
    const std::string layout = std::string(korvex::layoutOf(profile)->option);
    const std::vector<std::uint8_t> plain = fuzzInput(profile, exampleFileFor(profile));
    ASSERT_EQ(fuzzOneInput(plain.data(), plain.size()), EXIT_OK) << layout;
    for (std::size_t n = 1; n < plain.size(); ++n) {
      const std::uint8_t was = plain[n];
      const std::uint8_t values[] = {0, 0xFF, static_cast<std::uint8_t>(was + 1), static_cast<std::uint8_t>(was - 1)};
      for (std::uint8_t value : values) {
        if (value == was) continue;
        std::vector<std::uint8_t> input = plain;
        input[n] = value;
        int status = fuzzOneInput(input.data(), input.size());
        EXPECT_TRUE(status >= EXIT_OK && status <= EXIT_OUT_OF_MEMORY)
            << layout << ", byte " << n - 1 << " = " << int{value} << " (was " << int{was} << "): status "
            << status;
      }
    }
  }
}

}  // namespace
}  // namespace korvex::test
