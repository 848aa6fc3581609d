#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include "gltf_files.h"
#include "support/example_model.h"

namespace korvex::test {
namespace {

TEST(GltfScratch, ExampleLoads) {
  GlbMends mends;
  std::vector<std::uint8_t> glb = glbOf(exampleModel(), P_ROE, mends);
  ASSERT_FALSE(glb.empty());
  tinygltf::Model m;
  std::string err, warn;
  ASSERT_TRUE(loadGlb(glb, m, err, warn)) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(warn, "");
  FILE* f = fopen("/tmp/example.glb", "wb");
  fwrite(glb.data(), 1, glb.size(), f);
  fclose(f);
  std::printf("%s", mends.warningLine().c_str());
}

}  // namespace
}  // namespace korvex::test
