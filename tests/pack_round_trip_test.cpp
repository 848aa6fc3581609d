// The packer (pack/): a model read from a builder-made file, and the same
// model cut down to what its LTA text carries (as the LTA parser gives it),
// packed into an LTB file of the layout it was read under, reads back under
// the same options to the same LTA text; the real binary converts the packed
// file as the original. The stops: what the layout cannot hold stops with
// status 2, naming the record, and hands on no byte.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gltf_files.h"
#include "lta/document.h"
#include "ltb/byte_reader.h"
#include "ltb/reader.h"
#include "pack/pack.h"
#include "pack/pack_stop.h"
#include "platform/console.h"
#include "support/example_model.h"
#include "support/golden.h"
#include "support/lta_carried.h"
#include "support/read_ltb.h"
#include "support/run_korvex.h"
#include "text/sinks.h"

namespace korvex::test {
namespace {

std::string ltaOf(const Model& model, const Options& options) {
  StringSink out;
  Console silent(Console::Mode::Silent);
  writeLtaDocument(out, model, options, RunContext(), silent);
  return out.text();
}

// The section switches of the command line, as the options record holds them.
struct Switches {
  std::string words;
  std::function<void(Options&)> apply;
};

const std::vector<Switches>& switchTable() {
  static const std::vector<Switches> table = {
      {"", [](Options&) {}},
      {"-no_lods", [](Options& o) { o.withLods = false; }},
      {"-no_anims", [](Options& o) { o.withAnims = false; }},
      {"-no_sockets", [](Options& o) { o.withSockets = false; }},
      {"-no_child", [](Options& o) { o.withChildModels = false; }},
      {"-no_wsets", [](Options& o) { o.withWeightSets = false; }},
      {"-no_bones", [](Options& o) { o.withBones = o.withAnims = o.withSockets = false; }},
      {"-none",
       [](Options& o) { o.withLods = o.withAnims = o.withSockets = o.withChildModels = o.withWeightSets = false; }},
  };
  return table;
}

Options optionsFor(std::uint16_t profile, const Switches& switches) {
  Options o;
  o.profile = profile;
  switches.apply(o);
  return o;
}

std::vector<std::uint8_t> packedInChunks(const Model& model, const Options& options, std::size_t chunk) {
  std::vector<std::uint8_t> bytes;
  packLtb(model, options, [&](const std::uint8_t* data, std::size_t n) { bytes.insert(bytes.end(), data, data + n); },
          chunk);
  return bytes;
}

// The packed file reads back to lta under options, and whole under every
// section switch on.
void expectReadsBackTo(const std::vector<std::uint8_t>& packed, const Options& options, const std::string& lta) {
  const std::optional<Model> back = readLtb(packed, options);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(sameText(ltaOf(*back, options), lta));
  Options all;
  all.profile = options.profile;
  const std::optional<Model> whole = readLtb(packed, all);
  ASSERT_TRUE(whole.has_value());
  if (!options.withAnims) {
    EXPECT_TRUE(whole->animations.empty());
  }
}

TEST(PackRoundTrip, EveryBuilderModelUnderEverySwitch) {
  for (const GltfCase& c : packCases()) {
    for (const Switches& s : switchTable()) {
      SCOPED_TRACE(c.name + " " + s.words);
      const Options options = optionsFor(c.profile, s);
      const std::optional<Model> read = readLtb(buildLtb(c.model, c.profile), options);
      ASSERT_TRUE(read.has_value());
      const std::string lta = ltaOf(*read, options);

      Model carried = *read;
      keepWhatTheLtaCarries(carried, options);
      ASSERT_TRUE(sameText(ltaOf(carried, options), lta)) << "cutting the model down changed its LTA text";

      expectReadsBackTo(packLtb(*read, options), options, lta);
      const std::vector<std::uint8_t> packed = packLtb(carried, options);
      expectReadsBackTo(packed, options, lta);
      EXPECT_TRUE(packedInChunks(carried, options, 64) == packed);

      // Packing what the packed file reads back to gives the same file.
      Model again = *readLtb(packed, options);
      keepWhatTheLtaCarries(again, options);
      EXPECT_TRUE(packLtb(again, options) == packed);
    }
  }
}

// Edits that the reader never makes but parsed text can hold, each packed in
// its own way: an all-zero key after another, a vertex of no weight after
// weighted ones, bound to bones or wholly to bone 0; each as edited and cut
// down to what its LTA carries.
TEST(PackRoundTrip, ValuesTheReaderTakesForOthers) {
  struct Edit {
    std::string name;
    std::function<void(Model&)> apply;
  };
  const std::vector<Edit> edits = {
      {"a key back to the origin",
       [](Model& m) {
         m.animations[0].positions[m.animations[0].tracks[1].firstPosition + 1] = {0.0f, 0.0f, 0.0f};
       }},
      {"a key to -0",
       [](Model& m) {
         m.animations[0].positions[m.animations[0].tracks[1].firstPosition + 1] = {-0.0f, 0.0f, -0.0f};
       }},
      {"a rotation of zeros",
       [](Model& m) { m.animations[1].rotations[m.animations[1].tracks[2].firstRotation + 1] = {0, 0, 0, 0}; }},
      {"no weight on two bones after weights",
       [](Model& m) {
         Vertex& v = m.meshes[0].lods[0].vertices[4];
         std::fill(v.weights, v.weights + 3, 0.0f);
       }},
      {"vertices wholly on bone 0 first",
       [](Model& m) {
         for (std::size_t i : {0, 1}) {
           Vertex& v = m.meshes[0].lods[0].vertices[i];
           std::fill(v.weights, v.weights + 3, 0.0f);
           std::fill(v.boneIndices, v.boneIndices + 4, 0.0f);
         }
         // Vertex 2 writes "2 1.000000", as no weight on bone 2 alone does.
         Vertex& v = m.meshes[0].lods[0].vertices[2];
         v.weights[0] = 1.0f;
         v.boneIndices[0] = 2.0f;
         v.boneIndices[1] = 0.0f;
         Vertex& w = m.meshes[0].lods[0].vertices[3];
         std::fill(w.weights, w.weights + 3, 0.0f);
         std::fill(w.boneIndices, w.boneIndices + 4, 0.0f);
       }},
      {"no texture coordinates, no weights", [](Model& m) {
         for (Vertex& v : m.meshes[0].lods[1].vertices) std::fill(v.weights, v.weights + 3, 0.0f);
         m.meshes[0].lods[1].uvs.clear();
       }},
  };
  for (std::uint16_t profile : {P_ROE, P_CARMS, static_cast<std::uint16_t>(P_TRON | P_VIEW)}) {
    for (const Edit& e : edits) {
      SCOPED_TRACE(e.name + " " + layoutOptionWords(profile));
      const Options options = optionsFor(profile, switchTable().front());
      Model m = *readLtb(exampleFileFor(profile), options);
      e.apply(m);
      const std::string lta = ltaOf(m, options);
      expectReadsBackTo(packLtb(m, options), options, lta);
      keepWhatTheLtaCarries(m, options);
      expectReadsBackTo(packLtb(m, options), options, lta);
    }
  }
}

// What the packer chooses for a parsed example, as the reader sees it: the
// layout's header version, plain keys, bones numbered by position, type 2
// with texture coordinates for the skinned Body and type 1 of one bone for
// the Gun, the child model's .ltb.
TEST(PackRoundTrip, AParsedExampleTakesTheDocumentedChoices) {
  const Options options = optionsFor(P_TRON, switchTable().front());
  Model m = *readLtb(exampleFileFor(P_TRON), options);
  keepWhatTheLtaCarries(m, options);
  const std::vector<std::uint8_t> packed = packLtb(m, options);
  ASSERT_GT(packed.size(), 22u);
  EXPECT_EQ(packed[20] | (packed[21] << 8), 23);
  const Model back = *readLtb(packed, options);
  EXPECT_EQ(back.childModels[0], "Models\\arm.ltb");
  for (const Animation& a : back.animations) EXPECT_EQ(a.compression, 1u);
  for (std::size_t i = 0; i < back.bones.size(); ++i) EXPECT_EQ(back.bones[i].index, i);
  EXPECT_EQ(back.meshes[0].lods[0].meshType, 2u);
  EXPECT_EQ(back.meshes[1].lods[0].meshType, 1u);
  EXPECT_EQ(back.meshes[0].lods[0].vertices[1].emptySlots, 0b1100);
}

// The real binary converts the packed file of a model as it converts the
// builder's file of it.
TEST(PackRoundTrip, TheProgramConvertsAPackedFileAsTheOriginal) {
  for (std::uint16_t profile : {P_ROE, P_TRON, P_CARMS, static_cast<std::uint16_t>(P_CARMS | P_VIEW)}) {
    const std::string words = layoutOptionWords(profile);
    SCOPED_TRACE(words);
    TempDir dir;
    const std::vector<std::uint8_t> original = exampleFileFor(profile);
    const Options options = optionsFor(profile, switchTable().front());
    Model m = *readLtb(original, options);
    keepWhatTheLtaCarries(m, options);
    writeFile(dir.file("original.ltb"), original);
    writeFile(dir.file("packed.ltb"), packLtb(m, options));
    std::vector<std::string> args = {"original.ltb", "packed.ltb", "-quiet"};
    if ((profile & P_VIEW) != 0) {
      args.push_back(std::string(korvex::layoutOf(profile)->option));
      args.push_back("-view");
    }
    const RunResult r = runBinary(args, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(sameText(readTextFile(dir.file("packed.lta")), readTextFile(dir.file("original.lta"))));
  }
}

}  // namespace
}  // namespace korvex::test
