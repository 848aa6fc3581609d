// The bundled example model is what the builder makes, and it converts.
#include <gtest/gtest.h>

#include "support/example_model.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

// Compares the committed file byte for byte with a fresh build, so a change to the model, the
// builder or the profile fails here until the file is rewritten.
TEST(Example, CheckedInFileIsWhatTheBuilderMakes) {
  std::vector<std::uint8_t> built = buildLtb(exampleModel(), EXAMPLE_PROFILE);
  std::string file = readFile(std::string(KORVEX_SOURCE_DIR) + "/examples/example.ltb");
  EXPECT_EQ(file, std::string(built.begin(), built.end())) << "run `make example` to rewrite it";
}

TEST(Example, Converts) {
  TempDir dir;
  writeFile(dir.file("example.ltb"), buildLtb(exampleModel(), EXAMPLE_PROFILE));
  // No game option is passed, so the run must settle on a layout by itself.
  RunResult r = runBinary({dir.file("example.ltb")});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fileExists(dir.file("example.lta")));
  EXPECT_NE(r.out.find("Sockets:        2\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace korvex::test
