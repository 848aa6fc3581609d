// Writes the regression corpus fuzz/regressions from the test builder:
// make_regressions FOLDER. Each file is one input that once showed a fault
// (a crash, an uninitialized read, memory or time out of proportion to the
// file): one layout byte (the index into the fuzz entry's six layouts), then
// the LTB file. Every recipe is a few lines on the builder, never a hand-made
// file; fuzz_corpus_test replays them all.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/example_model.h"
#include "support/ltb_builder.h"

namespace {

using namespace korvex::test;

struct Recipe {
  const char* name;
  std::uint8_t layout;  // 0 roe, 1 roe view, 2 tron, 3 tron view, 4 carms, 5 carms view
  std::function<std::vector<std::uint8_t>()> bytes;
};

const std::vector<Recipe>& recipes() {
  static const std::vector<Recipe> all = {
      // Recipes are added here, one row per file.
      // Combat Arms view model whose header names no bones: it reads to the
      // last byte as plain Combat Arms too, where the hierarchy has no root;
      // -auto took that layout.
      {"carms_view_no_bones", 4,
       [] {
         TModel m;
         m.version = 25;
         TMesh mesh;
         mesh.name = "Gun";
         mesh.lods = {simpleLod(1, 3, 1)};
         m.meshes = {mesh};
         return buildLtb(m, P_CARMS | P_VIEW);
       }},
  };
  return all;
}

bool writeRegression(const std::string& folder, const Recipe& r) {
  std::vector<std::uint8_t> bytes = r.bytes();
  bytes.insert(bytes.begin(), r.layout);
  std::string path = folder + "/" + r.name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "make_regressions: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_regressions FOLDER\n", stderr);
    return 1;
  }
  bool ok = true;
  for (const Recipe& r : recipes()) ok &= writeRegression(argv[1], r);
  return ok ? 0 : 1;
}
