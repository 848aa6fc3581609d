// The example's .glb, written by the real binary with -glb, loaded by the npm
// package three's glTF loader in headless Chromium (tests/browser/gltf_page.html)
// and drawn as a red wireframe on blue. The page turns the background blue only
// once the loader has given the model without an error, so one screenshot shows
// both. Skips with a message when Chromium or the package is missing (`make test`
// installs the package into the build folder); in CI a missing package fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/chromium.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/png_decode.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

std::string threeDir() {
  const char* dir = std::getenv("KORVEX_THREE_DIR");
  return dir != nullptr && *dir != '\0' ? dir : KORVEX_THREE_DIR;
}

// WebGL drawn in software and the page's modules read from file://.
constexpr const char* PAGE_FLAGS =
    "--use-angle=swiftshader --enable-unsafe-swiftshader --allow-file-access-from-files --virtual-time-budget=10000 ";

TEST(GltfBrowser, ThreeLoadsAndDrawsTheExample) {
  if (chromium().empty()) GTEST_SKIP() << "needs Debian's chromium (CI installs it)";
  const fs::path three = fs::path(threeDir()) / "node_modules" / "three";
  if (!fs::exists(three / "build" / "three.module.js")) {
    const std::string why = "three is not installed in " + threeDir() + ": `make test` installs it with npm";
    if (std::getenv("CI") != nullptr) FAIL() << why;
    GTEST_SKIP() << why;
  }

  TempDir dir;
  writeFile(dir.file("model.ltb"), buildLtb(exampleModel(), EXAMPLE_PROFILE));
  const RunResult r = runBinary({"model.ltb", "-glb"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_TRUE(fileExists(dir.file("model.glb"))) << r.out;
  fs::copy_file(KORVEX_GLTF_PAGE, dir.file("page.html"));
  fs::create_directory_symlink(three, dir.file("three"));
  const std::string page = "file://" + dir.file("page.html");

  fs::create_directory(dir.file("profile"));
  const ChromiumRun shotRun =
      runChromium(dir.file("profile"),
                  std::string(PAGE_FLAGS) + "--window-size=256,256 --screenshot='" + dir.file("shot.png") + "' '" + page + "'",
                  dir.file("shot.txt"));
  ASSERT_EQ(shotRun.status, 0) << shotRun;
  const DecodedPng shot = decodePng(readFile(dir.file("shot.png")));
  ASSERT_EQ(shot.width, 256);
  ASSERT_EQ(shot.height, 256);
  if (shot.pixel(0, 0) != 0x0000FF) {
    // Not loaded: the page's title names the loader's error.
    fs::create_directory(dir.file("profile-dom"));
    runChromium(dir.file("profile-dom"), std::string(PAGE_FLAGS) + "--dump-dom '" + page + "'", dir.file("dom.html"));
    const std::string dom = readFile(dir.file("dom.html"));
    const std::size_t at = dom.find("<title>");
    FAIL() << "no model drawn, corner " << std::hex << shot.pixel(0, 0) << ": "
           << (at == std::string::npos ? dom : dom.substr(at, dom.find("</title>", at) - at));
  }
  int red = 0, other = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const std::uint32_t p = shot.pixel(x, y);
      if (p == 0xFF0000) {
        ++red;
      } else if (p != 0x0000FF) {
        ++other;
      }
    }
  }
  // The example's edges span the framed view: well over a few pixels of the mesh's colour.
  EXPECT_GT(red, 40) << other << " pixels of neither colour";
}

}  // namespace
}  // namespace korvex::test
