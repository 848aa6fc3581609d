/*
 * Builds test models by changing copies of the example, lays them out as .ltb bytes, and turns
 * them into a parsed Model or a .glb. A case pairs a model with the profile it is built for.
 * Animation track counts depend on that profile, so they are fitted to it before a case is used; a
 * model built for the wrong count would not match its layout. The last functions take a case
 * onward: builder bytes go through the real reader, then the real writer, and the result can be
 * checked as raw JSON or through tinygltf.
 */
#include "gltf_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <gtest/gtest.h>

#include "ltb/byte_reader.h"
#include "ltb/reader.h"
#include "platform/console.h"
#include "support/example_model.h"

namespace korvex::test {

namespace {

// A LOD with weights from two blocks (layout type 4 of every game).
TLod blockLod(std::size_t vertices, std::uint8_t boneA, std::uint8_t boneB) {
  // The subtraction is unsigned, so vertices must be at least 2; the callers here pass 4 to 6.
  TLod lod = simpleLod(4, vertices, vertices - 2);
  for (std::size_t i = 0; i < vertices; ++i) {
    // The two weights sum to 0.9, so 0.1 of the vertex's total of 1 is left outside boneA and
    // boneB.
    lod.vertices[i].weights[0] = 0.6f;
    lod.vertices[i].weights[1] = 0.3f;
  }
  TWeightBlock b;
  // The one block spans every vertex, from 0 on. Its count is 16-bit signed, so this helper suits
  // LODs of at most 32,767 vertices.
  b.start = 0;
  b.count = static_cast<std::int16_t>(vertices);
  b.bones[0] = boneA;
  b.bones[1] = boneB;
  b.bones[2] = 0;
  lod.blocks = {b};
  return lod;
}

// A chain of three bones with rotations, scale and translations: a skeleton
// three deep whose world matrices are no plain translations.
TModel threeDeepModel() {
  TModel m = exampleModel();
  // The child counts 1, 1, 0, read parent first, make the chain: each bone is the only child of
  // the one before it.
  m.bones = {bone("Hip", 1), bone("Knee", 1), bone("Ankle", 0)};
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  // Hip: rotated about z, at (1, 2, 3).
  float hip[16] = {c, -s, 0, 1, s, c, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
  // Knee: rotated about x by the same angle on top, scaled by 2, at (1, 0, 3).
  float knee[16] = {2 * c, -2 * s * c, 2 * s * s, 1, 2 * s, 2 * c * c, -2 * c * s, 0, 0, 2 * s, 2 * c, 3, 0, 0, 0, 1};
  // Ankle: a mirror image in x (a negative scale) at (0, -4, 0).
  float ankle[16] = {-1, 0, 0, 0, 0, 1, 0, -4, 0, 0, 1, 0, 0, 0, 0, 1};
  std::copy(hip, hip + 16, m.bones[0].matrix);
  std::copy(knee, knee + 16, m.bones[1].matrix);
  std::copy(ankle, ankle + 16, m.bones[2].matrix);
  // front() needs a track to copy, so every animation must still have one here.
  for (TAnimation& a : m.animations) a.tracks.resize(2, a.tracks.front());
  for (TMesh& mesh : m.meshes) {
    for (TLod& lod : mesh.lods) {
      for (TWeightBlock& b : lod.blocks) {
        if (b.bones[0] == 3) b.bones[0] = 2;  // no bone 3
      }
    }
  }
  m.sockets = {};
  return m;
}

// Compression 2 packs positions and rotations, 3 packs rotations alone, and the other values store
// plain floats. The keyframes are unevenly spaced (0, 100, 350), so a mix-up of key index and time
// shows.
TModel compressionModel(std::uint32_t compression) {
  TModel m = exampleModel();
  TAnimation a;
  a.name = "Packed";
  a.compression = compression;
  a.keyframes = {{0, ""}, {100, "a"}, {350, ""}};
  for (int t = 0; t < 3; ++t) {
    TTrack track;
    if (compression == 2) {
      // Two position keys, and below one packed rotation key, stand against three keyframes: a
      // packed track may hold fewer keys than the animation has keyframes.
      track.packedPositions = {{0x0010, 0x0020, 0x0030}, {0x0040, 0x0050, 0x0060}};
    } else {
      track.positions = {{1.0f, 2.0f, float(t)}, {4.0f, 5.0f, 6.0f}, {7.0f, 8.0f, 9.0f}};
    }
    if (compression == 2 || compression == 3) {
      track.packedRotations = {{0x0000, 0x4000, 0x0000, 0x7FFF}};
    } else {
      // Each rotation has length 1, for example 0.6² + 0.8² = 1, so the unpacked cases bring no
      // rotation that needs normalizing.
      track.rotations = {{0.0f, 0.0f, 0.6f, 0.8f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
    }
    track.kind0Byte = 1;
    a.tracks.push_back(track);
  }
  m.animations = {a};
  return m;
}

// The base of every mend case must need no mend itself, or its own mends would be added to each
// expected count. The case "nothing to mend" checks this.
TModel mendBase() {
  TModel m = exampleModel();
  m.animations.resize(1);  // Idle: unit rotations
  return m;
}

// The example whose root stands at (2, -1, 0.5), so that its bind pose is
// no identity.
TModel movedRootExample() {
  TModel m = exampleModel();
  // Matrices are stored row by row, so elements 3, 7 and 11 are the x, y and z of the translation.
  m.bones[0].matrix[3] = 2.0f;
  m.bones[0].matrix[7] = -1.0f;
  m.bones[0].matrix[11] = 0.5f;
  return m;
}

// The moved-root example with one bone: one mesh bound to it, no weight set
// or socket, and animations of no track (the first slot is the constant pose).
TModel oneBoneModel() {
  TModel m = movedRootExample();
  m.bones.resize(1);
  // The root must announce no children once the other bones are gone, or the tree would not end
  // with it.
  m.bones[0].childCount = 0;
  TMesh mesh;
  mesh.name = "Block";
  mesh.distances = {0.0f};
  mesh.lods = {simpleLod(1, 3, 1)};
  m.meshes = {mesh};
  // Weight sets hold one value per bone and sockets name a bone by index, so those of the full
  // skeleton would not fit a single bone.
  m.weightSets.clear();
  m.sockets.clear();
  for (TAnimation& a : m.animations) a.tracks.clear();
  return m;
}

}  // namespace

// One mesh per vertex layout. The first is bound whole to bone 3 and has no blocks; the others
// start as type 4 from blockLod and have their type fields overwritten, keeping the weights and
// the block.
TModel meshTypesModel() {
  TModel m = exampleModel();
  m.meshes.clear();
  TLod type1 = simpleLod(1, 4, 2);
  type1.bone = 3;
  TLod type2 = blockLod(5, 1, 2);
  type2.typeS = 2;
  type2.typeF = 4;  // with texture coordinates
  TLod type2NoUv = blockLod(5, 2, 3);
  type2NoUv.typeS = 2;
  TLod type3 = blockLod(4, 3, 1);
  type3.typeS = 3;
  TLod type5 = blockLod(6, 1, 3);
  type5.typeF = 3;
  type5.typeS = 5;
  int i = 0;
  for (const TLod& lod : {type1, type2, type2NoUv, type3, blockLod(4, 2, 1), type5}) {
    TMesh mesh;
    // The number is the place in the list, not the layout type: "Type1" and "Type2" both have
    // typeS 2, with and without texture coordinates.
    mesh.name = "Type" + std::to_string(i++);
    mesh.lods = {lod};
    m.meshes.push_back(mesh);
  }
  return m;
}

// Gathers names that are empty, repeated or hold a NUL, empty entries in lists, and a socket on a
// bone outside the hierarchy. The tracks are fitted last, after Walk's have been replaced, for the
// one profile the model is meant for.
TModel everyValueModel() {
  TModel m = exampleModel();
  m.commandString = "example; skin 2";
  m.bones[1].name = "";     // Spine: "bone 1"
  m.bones[2].name = "Arm";  // Head: named as Arm after it, which becomes "Arm.1"
  // The explicit length keeps the NUL and what follows; without it the string would end at "Muz".
  m.sockets[0].name = std::string("Muz\0zle", 7);
  m.meshes[1].name = "Arm";  // Gun: "Arm.2"
  m.meshes[0].lods[1].renderStyle = 2;
  TMesh plain;
  plain.name = "Plain";
  plain.distances = {0.0f};
  plain.lods = {simpleLod(1, 3, 1)};
  plain.lods[0].textureCount = 0;
  plain.lods[0].bone = 1;
  m.meshes.push_back(plain);
  m.childModels = {"Models\\arm.ltb", "", "Models\\leg.ltb"};
  m.weightSets.push_back({std::string("Lo\0wer", 6), {1.0f, 0.25f, 0.0f, 0.0f}, std::nullopt});
  // Walk of stored keys of length 1 (the LTA writes the stored ones).
  TAnimation& walk = m.animations[1];
  walk.compression = 1;
  walk.tracks.clear();
  for (int t = 0; t < 4; ++t) {
    TTrack track;
    track.positions = {{1.0f, 2.0f, float(t)}, {0.5f, 0.0f, 0.25f}, {0.0f, -1.0f, 0.0f}};
    track.rotations = {{0.0f, 0.0f, 0.6f, 0.8f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
    walk.tracks.push_back(track);
  }
  TSocket grip;
  grip.nodeIndex = 4;  // the extra bone record, in no hierarchy
  grip.name = "Grip";
  grip.position[1] = -2.0f;
  m.sockets.push_back(grip);
  for (TAnimation& a : m.animations) {
    // The first slot is not among the tracks, hence one less than trackSlots gives.
    a.tracks.resize(trackSlots(static_cast<std::uint16_t>(m.bones.size()), EVERY_VALUE_PROFILE) - 1, a.tracks.front());
  }
  m.version = versionFor(EVERY_VALUE_PROFILE);
  return m;
}

// Names that a .glb cannot carry as they are, or not twice. Empty names, a NUL, a byte that is no
// UTF-8 and repeated names are all present among bones, sockets and meshes.
TModel renamedNodesModel() {
  TModel m = exampleModel();
  // The second "A" would become "A.1", a name the last bone already holds, so numbering has to
  // look at names still to come as well.
  const char* boneNames[] = {"", "A", "A", "A.1"};
  for (std::size_t b = 0; b < 4; ++b) m.bones[b].name = boneNames[b];
  m.sockets[0].name = "";
  m.sockets[1].name = std::string("A\0B", 3);
  m.meshes[0].name = "";  // the first mesh: nothing to inherit
  m.meshes[1].name = "G\xffn";
  TMesh twice;
  twice.name = "M";
  // Two LODs under one mesh name, and the same again in the mesh that inherits it, make four LODs
  // competing for names derived from "M".
  twice.lods = {simpleLod(1, 3, 1), simpleLod(1, 3, 1)};
  m.meshes.push_back(twice);
  twice.name = "";  // inherits "M"
  m.meshes.push_back(twice);
  return m;
}

std::vector<GltfCase> builderCases() {
  std::vector<GltfCase> cases = {
      {"example -roe", exampleModel(), P_ROE},
      {"example -tron", exampleModel(), P_TRON},
      {"example -carms", exampleModel(), P_CARMS},
      {"example -roe -view", exampleModel(), P_ROE | P_VIEW},
      {"example -carms -view", exampleModel(), P_CARMS | P_VIEW},
      {"mesh types -roe", meshTypesModel(), P_ROE},
      {"mesh types -carms", meshTypesModel(), P_CARMS},
      {"three deep", threeDeepModel(), P_ROE},
  };
  for (std::uint32_t k : {0u, 1u, 2u, 3u, 4u})
    cases.push_back({"compression " + std::to_string(k), compressionModel(k), P_ROE});
  // Every animation with the node tracks that the profile reads.
  for (GltfCase& c : cases) {
    // The same example is built for several profiles, whose slot counts may differ, so the tracks
    // are fitted per case. Copies of the first track fill the gaps; a model with an empty track
    // list must not be added here, since front() would have nothing to return.
    const std::uint32_t slots = trackSlots(static_cast<std::uint16_t>(c.model.bones.size()), c.profile);
    for (TAnimation& a : c.model.animations) a.tracks.resize(slots - 1, a.tracks.front());
  }
  return cases;
}

std::vector<GltfCase> keylessCases() {
  TModel walkKeyless = movedRootExample();
  // Only the second animation loses its keys; the first still has tracks, so both kinds meet in
  // one file. The keyless tracks are given as a number because the track list is empty.
  walkKeyless.animations[1].tracks.clear();
  walkKeyless.animations[1].keylessTracks = 3;
  TModel noKeyframes = walkKeyless;
  // The copy was taken first, so "tracks without keys" still has its keyframes.
  noKeyframes.animations[1].keyframes.clear();
  return {
      {"tracks without keys", walkKeyless, P_ROE},
      {"one bone -roe", oneBoneModel(), P_ROE},
      {"one bone -tron", oneBoneModel(), P_TRON},
      {"no keyframes", noKeyframes, P_ROE},
  };
}

// Every animation with the node tracks that the profile reads.
GltfCase laidOut(GltfCase c) {
  const std::uint32_t slots = trackSlots(static_cast<std::uint16_t>(c.model.bones.size()), c.profile);
  for (TAnimation& a : c.model.animations) {
    // An empty list stays empty: here it means an animation without keys, and front() on it would
    // be undefined.
    if (!a.tracks.empty()) a.tracks.resize(slots - 1, a.tracks.front());
  }
  return c;
}

// A LOD of 40,000 vertices whose bones change every 1,000 up to vertex
// 36,000, with runs of no bone between: blocks past vertex 32,767 start at
// 32,767, so they come last to first.
TLod manyVertexLod() {
  TLod lod = simpleLod(4, 40000, 13334);
  // All the weight lies on the first bone, so a block's bones[0] alone decides what its vertices
  // follow.
  for (std::size_t i = 0; i < lod.vertices.size(); ++i) lod.vertices[i].weights[0] = 1.0f;
  for (std::int32_t start = 35000; start >= 0; start -= 1000) {
    TWeightBlock b;
    // The start is clamped to the largest 16-bit signed value and the count stretched to keep the
    // same end. For 35,000 the block starts at 32,767 with count 3,233 and ends at 36,000; for
    // 33,000 the count is 1,233 and the end 34,000. These blocks overlap, and a later, shorter one
    // must replace the front of an earlier one, which is why start counts down.
    b.start = static_cast<std::int16_t>(std::min(start, 32767));
    b.count = static_cast<std::int16_t>(start + 1000 - b.start);
    // Bones 1 to 3 take turns: 35,000 gives 1 + 35 % 3 = 3. The runs at 30,000 and 34,000 keep the
    // block's default bones.
    if (start != 30000 && start != 34000) b.bones[0] = static_cast<std::uint8_t>(1 + (start / 1000) % 3);
    lod.blocks.push_back(b);
  }
  return lod;
}

std::vector<GltfCase> packCases() {
  std::vector<GltfCase> cases = builderCases();
  for (GltfCase& c : keylessCases()) cases.push_back(c);
  cases.push_back(laidOut({"example -tron -view", exampleModel(), P_TRON | P_VIEW}));
  cases.push_back(laidOut({"mesh types -tron -view", meshTypesModel(), P_TRON | P_VIEW}));
  cases.push_back(laidOut({"every float -1.5", exampleWithEveryFloat(-1.5f), P_ROE}));
  cases.push_back(laidOut({"house -carms", houseModel(), P_CARMS}));
  TModel many = exampleModel();
  many.meshes[1].lods = {manyVertexLod()};
  cases.push_back(laidOut({"40,000 vertices -roe", many, P_ROE}));
  return cases;
}

std::vector<MendCase> mendCases() {
  std::vector<MendCase> cases;
  // Each fault runs at once on a fresh base, so cases do not affect one another and the references
  // the lambdas capture need not outlive this function. Tracks are fitted after the fault, so a
  // fault in the first track is also in any copies made of it.
  auto add = [&](std::string name, std::function<void(TModel&)> fault,
                 std::vector<std::pair<Mend, std::uint64_t>> expected) {
    TModel m = mendBase();
    fault(m);
    for (TAnimation& a : m.animations)
      a.tracks.resize(trackSlots(static_cast<std::uint16_t>(m.bones.size()), P_ROE) - 1, a.tracks.front());
    cases.push_back({std::move(name), std::move(m), std::move(expected)});
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  TLod& (*body0)(TModel&) = [](TModel& m) -> TLod& { return m.meshes[0].lods[0]; };
  TLod& (*gun)(TModel&) = [](TModel& m) -> TLod& { return m.meshes[1].lods[0]; };

  add("nothing to mend", [](TModel&) {}, {});
  // Index 5 is the last corner of the second triangle, so that one alone is dropped.
  add("a triangle past the vertex list", [&](TModel& m) { body0(m).indices[5] = 6; }, {{Mend::trianglesDropped, 1}});
  add("a LOD left with no triangle",
      [](TModel& m) { std::fill(m.meshes[0].lods[1].indices.begin(), m.meshes[0].lods[1].indices.end(), 9); },
      {{Mend::trianglesDropped, 2}, {Mend::lodsWithoutMesh, 1}});
  add("an infinite position", [&](TModel& m) { gun(m).vertices[0].position[0] = inf; }, {{Mend::nonFinite, 1}});
  // Non-finite values are counted per component, 3 here, and the normal that remains has no
  // direction, which counts once more as a zero normal.
  add("a NaN normal", [&](TModel& m) { std::fill(gun(m).vertices[1].normal, gun(m).vertices[1].normal + 3, nan); },
      {{Mend::nonFinite, 3}, {Mend::zeroNormals, 1}});
  add("a zero normal", [&](TModel& m) { gun(m).vertices[1].normal[2] = 0.0f; }, {{Mend::zeroNormals, 1}});
  add("a long normal", [&](TModel& m) { gun(m).vertices[2].normal[2] = 2.0f; }, {{Mend::normalsNormalized, 1}});
  add("weights above 1", [&](TModel& m) { body0(m).vertices[1].weights[1] = 0.75f; }, {{Mend::weightsNormalized, 1}});
  add("a negative weight", [&](TModel& m) { body0(m).vertices[1].weights[0] = -0.5f; }, {{Mend::weightsNormalized, 1}});
  add("a NaN weight", [&](TModel& m) { body0(m).vertices[1].weights[0] = nan; }, {{Mend::nonFinite, 1}});
  // The block's first bone is already 1, so the second slot repeats it.
  add("a bone named twice", [&](TModel& m) { body0(m).blocks[0].bones[1] = 1; }, {{Mend::duplicateBones, 1}});
  add("a bone past the joints", [&](TModel& m) { gun(m).bone = 9; }, {{Mend::bonesOutOfRange, 3}});
  // Spine's nearest transform is stretched unevenly, so Head below it (a plain
  // translation) is no translation, rotation and scale under Spine either.
  add("a sheared bone matrix", [](TModel& m) { m.bones[1].matrix[1] = 0.5f; }, {{Mend::matricesFitted, 2}});
  // Each matrix is a translation, rotation and scale, but Head turned under a
  // Spine stretched along x is none relative to Spine: glTF cannot nest it.
  add("a turned bone under a bone stretched along one axis",
      [](TModel& m) {
        m.bones[1].matrix[0] = 2.0f;
        // A turn of 45 degrees about z. Relative to Spine the x row is halved, giving columns
        // (c/2, c) and (-c/2, c); their dot product is 0.5 - 0.125 = 0.375, not 0, so the axes are
        // no longer at right angles.
        const float c = std::sqrt(0.5f);
        const float head[16] = {c, -c, 0, 0, c, c, 0, 0.75f, 0, 0, 1, 0, 0, 0, 0, 1};
        std::copy(head, head + 16, m.bones[2].matrix);
      },
      {{Mend::matricesFitted, 1}});
  // The counterpart of the case above: without a turn the relative matrix only scales x by 0.5,
  // which a node can hold.
  add("an unturned bone under a bone stretched along one axis", [](TModel& m) { m.bones[1].matrix[0] = 2.0f; }, {});
  // Spine scaled by 1e-29 with Head 1e10 away: Head's translation under
  // Spine is past f32's range.
  add("a bone translation past the float range",
      [](TModel& m) {
        for (int d : {0, 5, 10}) m.bones[1].matrix[d] = 1e-29f;
        // 1e10 / 1e-29 = 1e39, while f32 ends near 3.4e38. Both stored values are valid floats;
        // only the quotient overflows.
        m.bones[2].matrix[3] = 1e10f;
      },
      {{Mend::translationsOutOfRange, 1}});
  // Spine scaled by 1e-29 and Head by 1e10: Head's scale under Spine, 1e39,
  // is past f32's range.
  add("a bone scale past the float range",
      [](TModel& m) {
        for (int d : {0, 5, 10}) {
          m.bones[1].matrix[d] = 1e-29f;
          m.bones[2].matrix[d] = 1e10f;
        }
      },
      {{Mend::scalesOutOfRange, 1}});
  // Element 12 is in the bottom row, which is 0, 0, 0, 1 in any matrix made of translation,
  // rotation and scale.
  add("a projective bone matrix", [](TModel& m) { m.bones[3].matrix[12] = 0.25f; }, {{Mend::matricesFitted, 1}});
  add("a singular bone matrix", [](TModel& m) { std::fill(m.bones[2].matrix, m.bones[2].matrix + 16, 0.0f); },
      {{Mend::singularMatrices, 1}});
  // One fault, two mends: the NaN is counted, and the matrix left without it has no inverse.
  add("a NaN in a bone matrix", [&](TModel& m) { m.bones[3].matrix[0] = nan; },
      {{Mend::nonFinite, 1}, {Mend::singularMatrices, 1}});
  add("keyframe times that do not increase",
      [](TModel& m) {
        // Times must rise strictly: the second 500 and the 250 are dropped, and 0, 500 and 750
        // stay.
        m.animations[0].keyframes = {{0, ""}, {500, "sound"}, {500, "again"}, {250, ""}, {750, ""}};
      },
      {{Mend::keyframesDropped, 2}});
  add("a rotation of length 2",
      [](TModel& m) {
        m.animations[0].tracks[0].rotations = {{0.0f, 0.0f, 0.0f, 2.0f}};
      },
      {{Mend::rotationsNormalized, 2}});
  add("a zero rotation",
      [](TModel& m) {
        m.animations[0].tracks[1].rotations = {{0.0f, 0.0f, 0.0f, 0.0f}};
      },
      {{Mend::zeroRotations, 2}});
  add("a zero socket rotation", [](TModel& m) { m.sockets[0].rotation[3] = 0.0f; }, {{Mend::zeroRotations, 1}});
  add("a NaN socket scale", [&](TModel& m) { m.sockets[1].scale[0] = nan; }, {{Mend::nonFinite, 1}});
  add("NaN keys",
      [&](TModel& m) {
        m.animations[0].tracks[2].positions = {{0.0f, nan, 0.0f}, {nan, 0.0f, 0.0f}};
      },
      {{Mend::nonFinite, 2}});
  return cases;
}

// Returns false when the reader gives up by throwing Stop; the model may then be partly filled.
// Other exceptions pass through to the test.
bool readModel(const std::vector<std::uint8_t>& bytes, Options& options, Model& model) {
  Console silent(Console::Mode::Silent);
  ByteReader in(bytes.data(), bytes.size());
  try {
    readLtbBytes(in, model, options, RunContext(), silent);
  } catch (const Stop&) {
    return false;
  }
  return true;
}

// The version is set on a copy, so m stays as it was, but options is the caller's and keeps the
// profile and whatever the reader changes. A failed read is reported by EXPECT_TRUE without
// stopping, so a partly filled model can still be returned.
Model modelOf(const TModel& m, std::uint16_t profile, Options& options) {
  TModel laid = m;
  laid.version = versionFor(profile);
  options.profile = profile;
  Model model;
  model.inputPath = "models/test.ltb";
  EXPECT_TRUE(readModel(buildLtb(laid, profile), options, model));
  return model;
}

// Options come by value here, so the caller's are untouched. An empty result means the reader
// refused the file; mends is then left as it was passed in.
std::vector<std::uint8_t> glbOf(const TModel& m, std::uint16_t profile, GlbMends& mends, Options options,
                                unsigned writerThreads) {
  TModel laid = m;
  laid.version = versionFor(profile);
  options.profile = profile;
  Model model;
  model.inputPath = "models/test.ltb";
  if (!readModel(buildLtb(laid, profile), options, model)) return {};
  RunContext run;
  run.writerThreads = writerThreads;
  return writeGlb(model, options, run, mends);
}

// A .glb starts with a 12-byte header, then the JSON chunk's 4-byte length and 4-byte type, so the
// text begins at byte 20. Gives a null value when the data is too short for that or for the stated
// length; malformed JSON throws.
nlohmann::json jsonChunk(const std::vector<std::uint8_t>& glb) {
  if (glb.size() < 20) return nullptr;
  std::uint32_t length;
  std::memcpy(&length, glb.data() + 12, 4);
  // Widened before adding, so a huge length cannot wrap around in 32 bits and pass the check.
  if (glb.size() < 20 + std::size_t{length}) return nullptr;
  return nlohmann::json::parse(glb.begin() + 20, glb.begin() + 20 + length);
}

// Reads the file with a loader independent of the writer. On failure it returns false and err
// holds the reason; warn can be filled even when loading succeeds.
bool loadGlb(const std::vector<std::uint8_t>& glb, tinygltf::Model& out, std::string& err, std::string& warn) {
  tinygltf::TinyGLTF loader;
  return loader.LoadBinaryFromMemory(&out, &err, &warn, glb.data(), static_cast<unsigned>(glb.size()));
}

}  // namespace korvex::test
