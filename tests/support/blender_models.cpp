#include "support/blender_models.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "support/example_model.h"
#include "support/programs.h"

namespace korvex::test {

std::string blenderProgram() {
  const char* named = std::getenv("KORVEX_BLENDER");
  if (named != nullptr && *named != '\0') return named;
  return programOnPath("blender");
}

namespace {

void place(TBone& b, float x, float y, float z) {
  b.matrix[3] = x;
  b.matrix[7] = y;
  b.matrix[11] = z;
}

// A LOD of layout type 4 whose weight blocks split its vertices into runs of
// runLength, each run shared by two bones of pairs.
TLod weightedLod(std::size_t vertices, std::size_t triangles, const std::vector<std::array<std::uint8_t, 2>>& pairs,
                 std::size_t runLength) {
  TLod lod = simpleLod(4, vertices, triangles);
  for (std::size_t start = 0, p = 0; start < vertices; start += runLength, ++p) {
    TWeightBlock b;
    b.start = static_cast<std::int16_t>(start);
    b.count = static_cast<std::int16_t>(std::min(runLength, vertices - start));
    b.bones[0] = pairs[p % pairs.size()][0];
    b.bones[1] = pairs[p % pairs.size()][1];
    lod.blocks.push_back(b);
  }
  for (std::size_t i = 0; i < vertices; ++i) {
    // Even vertices on the first bone alone, odd ones shared.
    lod.vertices[i].weights[0] = i % 2 == 0 ? 1.0f : 0.5f;
    lod.vertices[i].weights[1] = i % 2 == 0 ? 0.0f : 0.5f;
  }
  return lod;
}

// A LOD of layout type 1 bound to one bone as a whole.
TLod oneBoneLod(std::size_t vertices, std::size_t triangles, std::uint8_t bone) {
  TLod lod = simpleLod(1, vertices, triangles);
  lod.bone = bone;
  return lod;
}

TTrack keyedTrack(std::size_t keys, float offset) {
  TTrack t;
  for (std::size_t k = 0; k < keys; ++k) {
    t.positions.push_back({offset, static_cast<float>(k), 0.0f});
    t.rotations.push_back({0.0f, 0.0f, k % 2 == 0 ? 0.0f : 0.6f, k % 2 == 0 ? 1.0f : 0.8f});
  }
  return t;
}

}  // namespace

// Pelvis > Spine > Chest > (Neck > Head, Arm > Hand): seven bones, five deep,
// one mesh weighted over all but the pelvis; "Run" moves every bone but the
// first (whose slot is the reader's constant pose), "Wave" rotates the arm and
// moves the hand only.
TModel deepSkeletonModel() {
  TModel m = exampleModel();
  m.bones = {bone("Pelvis", 1), bone("Spine", 1), bone("Chest", 2), bone("Neck", 1),
             bone("Head", 0),   bone("Arm", 1),   bone("Hand", 0)};
  const float at[7][3] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 3.5f, 0}, {1, 2.5f, 0}, {2, 2.5f, 0}};
  for (std::size_t i = 0; i < m.bones.size(); ++i) {
    m.bones[i].index = static_cast<std::uint16_t>(i);
    place(m.bones[i], at[i][0], at[i][1], at[i][2]);
  }
  TMesh body;
  body.name = "Body";
  body.distances = {0.0f};
  body.lods = {weightedLod(9, 7, {{1, 2}, {3, 4}, {5, 6}}, 3)};
  m.meshes = {body};
  m.weightSets = {};
  m.sockets = {};
  m.bindings = {};

  TAnimation run;
  run.name = "Run";
  run.keyframes = {{0, ""}, {400, "step"}, {800, ""}};
  for (int t = 0; t < 6; ++t) run.tracks.push_back(keyedTrack(3, static_cast<float>(t)));
  TAnimation wave;
  wave.name = "Wave";
  wave.keyframes = {{0, ""}, {600, ""}};
  wave.tracks.assign(4, TTrack{});
  TTrack arm = keyedTrack(2, 0.0f);
  arm.positions.clear();
  TTrack hand = keyedTrack(2, 1.0f);
  hand.rotations.clear();
  wave.tracks.push_back(arm);
  wave.tracks.push_back(hand);
  m.animations = {run, wave};
  return m;
}

// The example's skeleton, animations and sockets with three meshes of three,
// two and one LODs; the last LOD of the first leaves a vertex unused, the
// last mesh repeats a triangle and has one with a corner twice.
TModel lodsModel() {
  TModel m = exampleModel();
  TMesh torso;
  torso.name = "Torso";
  torso.distances = {0.0f, 20.0f, 40.0f};
  torso.lods = {weightedLod(8, 6, {{1, 2}}, 8), weightedLod(6, 4, {{1, 2}}, 6), weightedLod(5, 2, {{1, 2}}, 5)};
  TMesh legs;
  legs.name = "Legs";
  legs.distances = {0.0f, 30.0f};
  legs.lods = {weightedLod(7, 5, {{1, 3}, {3, 1}}, 4), weightedLod(4, 2, {{1, 3}}, 4)};
  TMesh hat;
  hat.name = "Hat";
  hat.distances = {0.0f};
  hat.lods = {oneBoneLod(4, 2, 2)};
  // The first triangle again, turned round, and a triangle with a corner
  // twice: the importer keeps neither.
  hat.lods[0].indices.insert(hat.lods[0].indices.end(), {2, 1, 0, 3, 3, 1});
  m.meshes = {torso, legs, hat};
  return m;
}

// A view model: Root > Arms > (Left, Right > Weapon), every LOD bound to one
// bone, three sockets; every bone has a track (bone 0 too), and an animation
// without keyframes gives the root's bind translation alone.
TModel viewModel() {
  TModel m = exampleModel();
  m.bones = {bone("Root", 1), bone("Arms", 2), bone("Left", 0), bone("Right", 1), bone("Weapon", 0)};
  const float at[5][3] = {{0, 0, 0}, {0, -1, 2}, {-1, -1, 3}, {1, -1, 3}, {1, -0.5f, 5}};
  for (std::size_t i = 0; i < m.bones.size(); ++i) {
    m.bones[i].index = static_cast<std::uint16_t>(i);
    place(m.bones[i], at[i][0], at[i][1], at[i][2]);
  }
  TMesh left, right, rifle;
  left.name = "LeftArm";
  left.distances = {0.0f, 15.0f};
  left.lods = {oneBoneLod(5, 3, 2), oneBoneLod(3, 1, 2)};
  right.name = "RightArm";
  right.distances = {0.0f, 15.0f};
  right.lods = {oneBoneLod(5, 3, 3), oneBoneLod(4, 2, 3)};
  rifle.name = "Rifle";
  rifle.distances = {0.0f};
  rifle.lods = {oneBoneLod(6, 4, 4)};
  m.meshes = {left, right, rifle};
  m.weightSets = {};
  m.bindings = {};

  TSocket muzzle, shell, eye;
  muzzle.nodeIndex = 4;
  muzzle.name = "Muzzle";
  muzzle.position[2] = 3.0f;
  shell.nodeIndex = 4;
  shell.name = "Shell";
  shell.position[0] = 0.5f;
  eye.nodeIndex = 0;
  eye.name = "Eye";
  m.sockets = {muzzle, shell, eye};

  TAnimation fire;
  fire.name = "Fire";
  fire.keyframes = {{0, ""}, {100, "shot"}, {300, ""}};
  for (int t = 0; t < 5; ++t) fire.tracks.push_back(keyedTrack(3, static_cast<float>(t)));
  TAnimation reload;
  reload.name = "Reload";
  reload.compression = 2;
  reload.keyframes = {{0, ""}, {1000, ""}};
  TTrack packed;
  packed.packedPositions = {{0x0010, 0x0020, 0x0030}, {0x0040, 0x0050, 0x0060}};
  packed.packedRotations = {{0x0000, 0x4000, 0x0000, 0x7FFF}, {0x0000, 0x0000, 0x0000, 0x7FFF}};
  reload.tracks.assign(5, packed);
  TAnimation hold;
  hold.name = "Hold";
  hold.keylessTracks = 5;
  m.animations = {fire, reload, hold};
  return m;
}

}  // namespace korvex::test
