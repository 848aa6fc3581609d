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

// One animation of keyframes empty keyframes over bones bones whose node
// tracks store no keys: every key of the output repeats nothing.
TModel keylessTracks(std::uint16_t bones, std::uint32_t keyframes) {
  TModel m;
  m.bones.resize(bones);
  m.bones[0].childCount = bones - 1u;
  TAnimation a;
  a.keyframes.resize(keyframes);
  a.tracks.resize(bones - 1u);
  m.animations = {a};
  return m;
}

const std::vector<Recipe>& recipes() {
  static const std::vector<Recipe> all = {
      // Every node track held K keys before its counts were read: 900 MB for
      // these files, the first cut after the animations, the second whole.
      {"keyless_tracks_cut", 0,
       [] {
         TModel m = keylessTracks(8192, 4096);
         m.endAfter = EndAfter::Animations;
         return buildLtb(m, P_ROE);
       }},
      {"keyless_tracks", 0, [] { return buildLtb(keylessTracks(1000, 33554), P_ROE); }},
      // Every weight block rewrote its whole range: blocks x vertices.
      {"overlapping_weight_blocks", 0,
       [] {
         TModel m;
         m.bones = {bone("root", 0)};
         TMesh mesh;
         mesh.name = "Skin";
         TLod lod = simpleLod(3, 4096, 1366);
         lod.blocks.resize(25000);
         for (TWeightBlock& b : lod.blocks) b.count = 4096;
         mesh.lods = {lod};
         m.meshes = {mesh};
         return buildLtb(m, P_ROE);
       }},
      // The weights of a vertex record cut 2 bytes in: the zero test and the
      // dump saw stack bytes (vertex 0) or the weights before (vertex 1).
      {"cut_in_weight_triple_v0", 0, [] { return cutInsideWeightTriple(0); }},
      {"cut_in_weight_triple_v1", 0, [] { return cutInsideWeightTriple(1); }},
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
      // The example cut one byte short, inside the last value read: it
      // converted as if whole, with nothing to say that it was not.
      {"example_cut_in_last_value", 0,
       [] {
         std::vector<std::uint8_t> bytes = buildLtb(exampleModel(), EXAMPLE_PROFILE);
         bytes.pop_back();
         return bytes;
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
