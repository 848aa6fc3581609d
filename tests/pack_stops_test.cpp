// What an LTB layout cannot hold stops the packer with status 2, naming the
// record (section, position, name, LOD and item), before a byte is handed on.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ltb/byte_reader.h"
#include "ltb/reader.h"
#include "pack/pack.h"
#include "pack/pack_stop.h"
#include "platform/console.h"
#include "support/example_model.h"

namespace korvex::test {
namespace {

// Goes through the real reader, so each case edits a model as it comes out of a parsed file. The
// model is returned by value and built anew on each call, so one case's edit never reaches the
// next.
Model readExample(std::uint16_t profile) {
  Model model;
  Options options;
  options.profile = profile;
  Console silent(Console::Mode::Silent);
  const std::vector<std::uint8_t> bytes = exampleFileFor(profile);
  ByteReader in(bytes.data(), bytes.size());
  readLtbBytes(in, model, options, RunContext(), silent);
  return model;
}

// One character more than the 65,535 that a 16-bit length field can hold, so it is the shortest
// string that must stop the packer.
const std::string LONG_NAME(65536, 'n');

// The reference points into the model's own vectors and the indices are unchecked. Use it before
// anything resizes those vectors.
Vertex& vertexOf(Model& m, std::size_t mesh, std::size_t lod, std::size_t v) {
  return m.meshes[mesh].lods[lod].vertices[v];
}

// One edit that breaks a single rule, and the record the stop must then name. Positions count from
// 0, as in the edits: bones[2] is index 2. An empty lod or item is compared too, so the stop must
// leave it empty as well.
struct StopCase {
  std::string name;
  std::uint16_t profile;
  std::function<void(Model&)> edit;
  PackSection section;
  std::size_t index;
  std::optional<std::size_t> lod;
  std::optional<std::size_t> item;
  std::string says;  // a part of the message
};

// Built on the first call, from inside a test body, when LONG_NAME is already initialized.
const std::vector<StopCase>& stopCases() {
  static const std::vector<StopCase> cases = {
      {"command string too long", P_ROE, [](Model& m) { m.commandString = LONG_NAME; }, PackSection::Header, 0, {}, {},
       "the header: its command string is 65,536 bytes long, past the 65,535 of its length field"},
      {"mesh name too long", P_ROE, [](Model& m) { m.meshes[1].name = LONG_NAME; }, PackSection::Mesh, 1, {}, {},
       "its name is 65,536 bytes long"},
      {"bone name too long", P_ROE, [](Model& m) { m.bones[2].name = LONG_NAME; }, PackSection::Bone, 2, {}, {},
       "its name is 65,536 bytes long"},
      {"weight-set name too long", P_ROE,
       [](Model& m) {
         // The first name fits, so the stop has to name set 1 and not merely the first one.
         WeightSetList sets;
         sets.add("Lower");
         sets.add(LONG_NAME);
         m.weightSets = std::move(sets);
       },
       PackSection::WeightSet, 1, {}, {}, "its name is 65,536 bytes long"},
      {"child-model name too long", P_ROE,
       [](Model& m) {
         m.childModels.clear();
         m.childModels.push_back(LONG_NAME);
       },
       PackSection::ChildModel, 0, {}, {}, "its file name is 65,536 bytes long"},
      {"animation name too long", P_ROE, [](Model& m) { m.animations[1].name = LONG_NAME; }, PackSection::Animation,
       1, {}, {}, "its name is 65,536 bytes long"},
      {"keyframe string too long", P_ROE,
       [](Model& m) {
         // Keyframe 0 gets an empty string, which fits. The expected item 1 thus shows that the
         // packer counts keyframes within the animation.
         m.animations[0].keyframes.values.clear();
         m.animations[0].keyframes.values.push_back("");
         m.animations[0].keyframes.values.push_back(LONG_NAME);
       },
       PackSection::Animation, 0, {}, 1, "keyframe 1: its string is 65,536 bytes long"},
      {"socket name too long", P_ROE, [](Model& m) { m.sockets[1].name = LONG_NAME; }, PackSection::Socket, 1, {}, {},
       "its name is 65,536 bytes long"},
      {"bone count past its field", P_ROE, [](Model& m) { m.bones.resize(65536); }, PackSection::Header, 0, {}, {},
       "the bone count 65,536 is past the 65,535 its field holds"},
      {"animation count past its field", P_ROE, [](Model& m) { m.animations.resize(65536); }, PackSection::Header, 0,
       {}, {}, "the animation count 65,536 is past the 65,535"},
      {"LOD count past its field", P_ROE, [](Model& m) { m.meshes[0].lods.resize(65536); }, PackSection::Mesh, 0, {},
       {}, "the LOD count 65,536 is past the 65,535"},
      {"texture count past the reader's", P_ROE, [](Model& m) { m.meshes[1].lods[0].textureCount = 257; },
       PackSection::Mesh, 1, 0, {}, "the texture count 257 is past the 256"},
      {"a mesh of no name after a named one", P_ROE, [](Model& m) { m.meshes[1].name = ""; }, PackSection::Mesh, 1,
       {}, {}, "takes the name of the mesh before it"},
      {"fewer LOD distances than LODs", P_ROE,
       [](Model& m) {
         // Copying LOD 0 makes two LODs, and cutting the distances to one leaves the second
         // without its own. push_back may take an element of the same vector, even when it has to
         // reallocate.
         m.meshes[1].lods.push_back(m.meshes[1].lods[0]);
         m.meshes[1].lodDistances.resize(1);
       },
       PackSection::Mesh, 1, {}, {}, "it has 1 LOD distances for 2 LODs"},
      {"more vertices than corners", P_ROE, [](Model& m) { m.meshes[1].lods[0].vertices.resize(4); },
       PackSection::Mesh, 1, 0, {}, "it has 4 vertices and 3 triangle corners"},
      {"corners of no whole triangle", P_ROE, [](Model& m) { m.meshes[1].lods[0].indices.push_back(0); },
       PackSection::Mesh, 1, 0, {}, "its 4 triangle corners are no whole number of triangles"},
      {"bone 255 in a weight block", P_ROE, [](Model& m) { vertexOf(m, 0, 0, 3).boneIndices[1] = 255.0f; },
       PackSection::Mesh, 0, 0, 3, "its bone number 255.000000 in slot 1 is no whole number from 0 to 254"},
      {"a bone number of no whole value", P_ROE, [](Model& m) { vertexOf(m, 0, 1, 2).boneIndices[0] = 2.5f; },
       PackSection::Mesh, 0, 1, 2, "its bone number 2.500000 in slot 0"},
      {"a negative bone number", P_ROE, [](Model& m) { vertexOf(m, 0, 0, 0).boneIndices[2] = -1.0f; },
       PackSection::Mesh, 0, 0, 0, "in slot 2 is no whole number"},
      {"one bone of 255 under Combat Arms, in a weight block", P_CARMS,
       [](Model& m) {
         // All vertices name the same bone, 255, and the stop is expected at the first of them.
         // The last test makes the same edit under P_ROE, where it packs.
         for (Vertex& v : m.meshes[1].lods[0].vertices) v.boneIndices[0] = 255.0f;
       },
       PackSection::Mesh, 1, 0, 0, "its bone number 255.000000 in slot 0"},
      {"a bone past vertex 65,533", P_ROE,
       [](Model& m) {
         // Sizes are chosen to pass the other checks: 65,535 vertices against 196,605 corners,
         // which are 65,535 whole triangles. The last vertex is number 65,534, one past the limit
         // in the message, and it alone is given bone 1 here.
         MeshLod& lod = m.meshes[1].lods[0];
         lod.vertices.resize(65535);
         lod.indices.resize(65535 * 3);
         lod.vertices[65534].boneIndices[0] = 1.0f;
       },
       PackSection::Mesh, 1, 0, 65534, "it names a bone past vertex 65,533"},
      {"wholly on bone 0 after a vertex of weights", P_ROE,
       [](Model& m) {
         // Vertex 3 is the one changed, yet the record expected is vertex 0, the vertex of weights
         // before it; the message mentions vertex 3. Three weights but four bone slots are
         // cleared.
         Vertex& v = vertexOf(m, 0, 0, 3);
         std::fill(v.weights, v.weights + 3, 0.0f);
         std::fill(v.boneIndices, v.boneIndices + 4, 0.0f);
       },
       PackSection::Mesh, 0, 0, 0, "vertex 3 after it is bound wholly to bone 0"},
      {"bone 0 off the constant pose under Rubies", P_ROE,
       [](Model& m) { m.animations[0].rotations[m.animations[0].tracks[0].firstRotation][0] = 0.5f; },
       PackSection::Animation, 0, {}, 0, "keyframe 0: bone 0's key is not ( 0 0 0 ) ( 0 1 0 0 )"},
      {"node keys past the reader's", P_CARMS,
       [](Model& m) {
         // 4,096 bones of 4,097 slots, 8,193 keyframes: 33,566,721 node keys.
         m.bones.resize(4096);
         // Emptying the keyframes of all animations leaves the others at 0 keys, so the count in
         // the message comes from animation 1 alone: 4,097 slots times 8,193 keyframes.
         for (Animation& a : m.animations) {
           a.keyframes.clear();
           a.tracks.resize(4097);
         }
         Animation& a = m.animations[1];
         for (std::uint32_t k = 0; k < 8193; ++k) a.keyframes.push_back(k, "");
       },
       PackSection::Animation, 1, {}, {}, "reach 33,566,721 here, past the 33,554,432 the reader takes"},
  };
  return cases;
}

// A PackStop is the only exception caught. Another type would end the test at that case, and the
// cases after it would not run.
TEST(PackStops, EachNamesItsRecordAndHandsOnNoByte) {
  for (const StopCase& c : stopCases()) {
    SCOPED_TRACE(c.name);
    Model m = readExample(c.profile);
    c.edit(m);
    Options options;
    options.profile = c.profile;
    // Declared outside the try block so that the count can still be read after the stop.
    std::size_t flushed = 0;
    try {
      packLtb(m, options, [&](const std::uint8_t*, std::size_t n) { flushed += n; }, 64);
      // Reached only if packLtb returns. The failure is not fatal, so the flush check and the
      // remaining cases still run.
      ADD_FAILURE() << "no stop";
    } catch (const PackStop& stop) {
      EXPECT_EQ(stop.status(), EXIT_INVALID_NUMBER);
      EXPECT_FALSE(stop.hint());
      const PackRecord r = stop.record();
      EXPECT_EQ(r.section, c.section);
      EXPECT_EQ(r.index, c.index);
      EXPECT_EQ(r.lod, c.lod);
      EXPECT_EQ(r.item, c.item);
      // Only a part of the message is compared, so a case need not spell out the record's name.
      EXPECT_NE(stop.message().find(c.says), std::string::npos) << stop.message();
      EXPECT_LT(stop.message().size(), 400u) << "a long name is cut in the message";
    }
    // Stands after the catch, so it also applies to a case that failed to stop.
    EXPECT_EQ(flushed, 0u);
  }
}

// The example less the faults packs, and so does one bone of 255 where the
// layout gives the LOD a bone byte of its own (all but Combat Arms).
TEST(PackStops, TheExampleOfEachLayoutPacks) {
  // The baseline for the stop cases: since the unedited examples pack under the same three
  // profiles, a stop there comes from the edit.
  for (std::uint16_t profile : {P_ROE, P_TRON, P_CARMS}) {
    Options options;
    options.profile = profile;
    EXPECT_FALSE(packLtb(readExample(profile), options).empty());
  }
  Options roe;
  roe.profile = P_ROE;
  Model m = readExample(P_ROE);
  for (Vertex& v : m.meshes[1].lods[0].vertices) v.boneIndices[0] = 255.0f;
  const std::vector<std::uint8_t> packed = packLtb(m, roe);
  // Packing without a stop is not enough, since 255 could be lost on the way. Reading the bytes
  // back shows that the bone number survives.
  Model back;
  Console silent(Console::Mode::Silent);
  ByteReader in(packed.data(), packed.size());
  readLtbBytes(in, back, roe, RunContext(), silent);
  EXPECT_EQ(back.meshes[1].lods[0].vertices[2].boneIndices[0], 255.0f);
}

}  // namespace
}  // namespace korvex::test
