// Writes the regression corpus fuzz/regressions from the test builder:
// make_regressions FOLDER. Each file is one input that once showed a fault
// (a crash, an uninitialized read, memory or time out of proportion to the
// file): one layout byte (the index into the fuzz entry's six layouts), then
// the LTB file. Every recipe is a few lines on the builder, never a hand-made
// file; fuzz_corpus_test replays them all.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/example_model.h"
#include "support/ltb_builder.h"

namespace {

using namespace korvex::test;

// A model of one mesh with one LOD of type 4 (weights in every vertex
// record), cut 2 bytes into the weight triple of vertex cutVertex. The
// earlier vertices carry weights, so that bytes left from them would show.
std::vector<std::uint8_t> cutInsideWeightTriple(std::size_t cutVertex) {
  TModel m;
  TMesh mesh;
  mesh.name = "Body";
  mesh.lods = {simpleLod(4, cutVertex + 1, 1)};
  for (TVertex& v : mesh.lods[0].vertices) v.weights[0] = v.weights[1] = v.weights[2] = 0.25f;
  // A marker in w0 to find the cut by: bytes 34 12 00 3f.
  const std::uint32_t bits = 0x3F001234u;
  std::memcpy(&mesh.lods[0].vertices[cutVertex].weights[0], &bits, 4);
  m.meshes = {mesh};
  std::vector<std::uint8_t> bytes = buildLtb(m, P_ROE);
  const std::uint8_t marker[4] = {0x34, 0x12, 0x00, 0x3F};
  auto at = std::search(bytes.begin(), bytes.end(), marker, marker + 4);
  bytes.erase(at + 2, bytes.end());
  return bytes;
}

struct Recipe {
  const char* name;
  std::uint8_t layout;  // 0 roe, 1 roe view, 2 tron, 3 tron view, 4 carms, 5 carms view
  std::function<std::vector<std::uint8_t>()> bytes;
};

const std::vector<Recipe>& recipes() {
  static const std::vector<Recipe> all = {
      // Recipes are added here, one row per file.
      // The weights of a vertex record cut 2 bytes in: the zero test and the
      // dump saw stack bytes (vertex 0) or the weights before (vertex 1).
      {"cut_in_weight_triple_v0", 0, [] { return cutInsideWeightTriple(0); }},
      {"cut_in_weight_triple_v1", 0, [] { return cutInsideWeightTriple(1); }},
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
