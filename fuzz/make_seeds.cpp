// Writes the fuzz seed corpora from the test builder: make_seeds FOLDER
// LTA_FOLDER. Each seed of FOLDER is one layout byte (as the fuzz entry reads
// it: fuzzLayout) followed by an LTB file laid out for that layout. Together
// they reach every section, every mesh type, every lodKind and every
// compression kind. LTA_FOLDER gets the LTA parser's seeds (fuzzParseInput):
// the documents korvex writes of the same files, the example's also under the
// section switches.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_entry.h"
#include "model/layouts.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"

namespace {

using namespace korvex::test;

// Layout bytes 0 to LAYOUT_BYTES - 1 pick every layout of the fuzz entry once.
constexpr std::uint8_t LAYOUT_BYTES = 2 * korvex::LAYOUTS.size();

// The model with one node track per slot of the layout (the extra slot of
// Combat Arms and view models repeats the last track).
TModel forLayout(TModel m, std::uint8_t layout) {
  std::uint32_t slots = trackSlots(static_cast<std::uint16_t>(m.bones.size()), korvex::fuzzLayout(layout));
  for (TAnimation& a : m.animations) {
    while (!a.tracks.empty() && a.tracks.size() + 1 < slots) a.tracks.push_back(a.tracks.back());
  }
  return m;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
  return ok;
}

std::string ltaFolder;

// The switch bytes of the LTA seeds (see fuzzParseOptions): all sections;
// -none; -no_bones.
constexpr std::uint8_t ALL_SECTIONS = 0;
constexpr std::uint8_t EVERY_SWITCH[] = {ALL_SECTIONS, 0b011111, 0b100000};

bool writeSeed(const std::string& folder, const std::string& name, std::uint8_t layout, const TModel& model,
               bool everySwitch = false) {
  std::vector<std::uint8_t> ltb = buildLtb(forLayout(model, layout), korvex::fuzzLayout(layout));
  bool ok = true;
  for (std::uint8_t switches : EVERY_SWITCH) {
    if (switches != ALL_SECTIONS && !everySwitch) continue;
    const std::vector<std::uint8_t> seed = korvex::ltaFuzzSeed(ltb, layout, switches);
    if (seed.empty()) {
      std::fprintf(stderr, "make_seeds: %s does not convert\n", name.c_str());
      return false;
    }
    ok &= writeFile(ltaFolder + "/" + name + (switches == ALL_SECTIONS ? "" : "_s" + std::to_string(switches)), seed);
  }
  ltb.insert(ltb.begin(), layout);
  return writeFile(folder + "/" + name, ltb) && ok;
}

// A LOD of the given mesh-type words and lodKind, with weights and two
// weight blocks (used only when the layout has post data).
TLod typedLod(std::uint32_t typeF, std::uint32_t typeS, std::uint32_t lodKind) {
  TLod lod = simpleLod(typeS, 4, 2);
  lod.typeF = typeF;
  lod.lodKind = lodKind;
  for (TVertex& v : lod.vertices) {
    v.weights[0] = 0.5f;
    v.weights[1] = 0.5f;
    v.extra = {0.25f};
  }
  TWeightBlock a;
  a.count = 2;
  a.bones[0] = 1;
  TWeightBlock b;
  b.start = 2;
  b.count = 2;
  b.bones[0] = 0;
  b.bones[1] = 1;
  lod.blocks = {a, b};
  lod.trailer.assign(1, 't');
  return lod;
}

// One mesh whose LODs are the given mesh type under lodKinds 0, 4 and 5.
TModel meshTypeModel(std::uint32_t typeF, std::uint32_t typeS) {
  TModel m;
  TMesh mesh;
  mesh.name = "M";
  for (std::uint32_t kind : {0u, 4u, 5u}) mesh.lods.push_back(typedLod(typeF, typeS, kind));
  m.meshes = {mesh};
  m.bones = {bone("Root", 1), bone("Child", 0)};
  m.bones[1].index = 1;
  return m;
}

// Two bones and one animation of the given compression, two keys per track.
TModel compressionModel(std::uint32_t compression, std::uint16_t profile) {
  TModel m;
  m.bones = {bone("Root", 1), bone("Child", 0)};
  m.bones[1].index = 1;
  TAnimation a;
  a.name = "A";
  a.compression = compression;
  a.keyframes = {{0, ""}, {100, "k"}};
  for (std::uint32_t t = 1; t < trackSlots(2, profile); ++t) {
    TTrack track;
    track.positions = {{1, 2, 3}, {0, 0, 0}};
    track.rotations = {{0, 0, 0, 1}, {0, 1, 0, 0}};
    track.packedPositions = {{0x0010, 0x8000, 0xFFFF}, {0, 0, 0}};
    track.packedRotations = {{0, 0x4000, 0, 0x7FFF}, {0x8000, 0, 0xC000, 1}};
    a.tracks.push_back(track);
  }
  m.animations = {a};
  m.bindings = {TBinding{"", {1, 2, 3}, {0, 0, 1}}};
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: make_seeds FOLDER LTA_FOLDER\n", stderr);
    return 1;
  }
  const std::string folder = argv[1];
  ltaFolder = argv[2];
  bool ok = true;

  // The example model under every layout.
  for (std::uint8_t layout = 0; layout < LAYOUT_BYTES; ++layout) {
    ok &= writeSeed(folder, "example_layout" + std::to_string(layout), layout, exampleModel(), true);
  }

  // Every mesh type: {F, S} pairs as the layouts without Combat Arms read them,
  // then the Combat Arms pairs whose type comes from F.
  const std::uint32_t pairs[][2] = {{1, 1}, {0, 2}, {4, 2}, {0, 3}, {0, 4}, {3, 0}, {0, 7}};
  for (const auto& p : pairs) {
    std::string name = "mesh_f" + std::to_string(p[0]) + "_s" + std::to_string(p[1]);
    ok &= writeSeed(folder, name, 0, meshTypeModel(p[0], p[1]));
  }
  for (std::uint32_t f : {1u, 2u, 4u}) {
    ok &= writeSeed(folder, "mesh_carms_f" + std::to_string(f), 4, meshTypeModel(f, 1));
  }

  // Every compression kind, with and without the 22 skipped bytes.
  for (std::uint32_t c = 0; c <= 4; ++c) {
    ok &= writeSeed(folder, "anim_c" + std::to_string(c), 0, compressionModel(c, korvex::fuzzLayout(0)));
    ok &= writeSeed(folder, "anim_view_c" + std::to_string(c), 5, compressionModel(c, korvex::fuzzLayout(5)));
  }
  return ok ? 0 : 1;
}
