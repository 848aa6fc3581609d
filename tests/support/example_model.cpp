#include "support/example_model.h"

namespace korvex::test {

namespace {

TLod skinnedLod(std::size_t vertexCount, std::size_t triangleCount) {
  TLod lod = simpleLod(4, vertexCount, triangleCount);
  lod.textures[0] = 3;
  lod.renderPriority = 1;
  for (std::size_t i = 0; i < lod.vertices.size(); ++i) {
    lod.vertices[i].weights[0] = i % 2 == 0 ? 1.0f : 0.75f;
    lod.vertices[i].weights[1] = i % 2 == 0 ? 0.0f : 0.25f;
  }
  TWeightBlock first;
  first.start = 0;
  first.count = static_cast<std::int16_t>(vertexCount / 2);
  first.bones[0] = 1;
  first.bones[1] = 2;
  first.indexValue = 6;
  TWeightBlock second;
  second.start = first.count;
  second.count = static_cast<std::int16_t>(vertexCount - vertexCount / 2);
  second.bones[0] = 3;
  second.bones[1] = 1;
  second.indexValue = 12;
  lod.blocks = {first, second};
  lod.trailer = "tr";
  return lod;
}

}  // namespace

TModel exampleModel() {
  TModel m;
  m.version = 24;
  m.commandString = "example";
  m.globalRadius = 12.5f;

  TMesh body;
  body.name = "Body";
  body.distances = {0.0f, 50.0f};
  body.lods = {skinnedLod(6, 4), skinnedLod(4, 2)};
  TMesh gun;
  gun.name = "Gun";
  gun.distances = {0.0f};
  TLod gunLod = simpleLod(1, 3, 1);
  gunLod.bone = 2;
  gunLod.textureCount = 2;
  gunLod.textures[1] = 7;
  gun.lods = {gunLod};
  m.meshes = {body, gun};

  m.bones = {bone("Root", 2), bone("Spine", 1), bone("Head", 0), bone("Arm", 0)};
  m.bones[1].matrix[7] = 1.5f;
  m.bones[2].matrix[7] = 0.75f;
  m.bones[3].matrix[3] = -0.5f;
  for (std::size_t i = 0; i < m.bones.size(); ++i) m.bones[i].index = static_cast<std::uint16_t>(i);

  m.weightSets = {TWeightSet{"Upper", {0.0f, 1.0f, 1.0f, 0.5f}, std::nullopt}};
  m.childModels = {"Models\\arm.ltb"};

  TAnimation idle;
  idle.name = "Idle";
  idle.compression = 1;
  idle.keyframes = {{0, ""}, {500, "sound"}};
  for (int t = 0; t < 3; ++t) {
    TTrack track;
    track.positions = {{0.0f, static_cast<float>(t), 0.0f}, {0.0f, 0.0f, 0.0f}};
    track.rotations = {{0.0f, 0.0f, 0.0f, 1.0f}};
    idle.tracks.push_back(track);
  }
  TAnimation walk;
  walk.name = "Walk";
  walk.compression = 2;
  walk.interpTime = 150;
  walk.keyframes = {{0, ""}, {250, ""}, {500, "step"}};
  for (int t = 0; t < 3; ++t) {
    TTrack track;
    track.packedPositions = {{0x0010, 0x0018, 0xFFE7}, {0xFFFF, 0xFFFF, 0xFFFF}, {0x0020, 0x0000, 0x0001}};
    track.packedRotations = {{0x0000, 0x4000, 0x0000, 0x7FFF}, {0x8000, 0x0000, 0xC000, 0x0001}};
    walk.tracks.push_back(track);
  }
  m.animations = {idle, walk};

  TSocket muzzle;
  muzzle.nodeIndex = 3;
  muzzle.name = "Muzzle";
  muzzle.position[0] = 4.0f;
  TSocket eye;
  eye.nodeIndex = 2;
  eye.name = "Eye";
  eye.scale[1] = 2.0f;
  m.sockets = {muzzle, eye};

  TBinding idleBinding;
  idleBinding.dims[0] = 10.0f;
  idleBinding.dims[1] = 20.0f;
  idleBinding.dims[2] = 30.0f;
  TBinding walkBinding;
  walkBinding.name = "Walk_Fast";
  walkBinding.translation[2] = 2.5f;
  m.bindings = {idleBinding, walkBinding};
  return m;
}

std::vector<std::uint8_t> exampleFileFor(std::uint16_t profile) {
  TModel m = exampleModel();
  m.version = (profile & P_TRON) != 0 ? 23 : (profile & P_CARMS) != 0 ? 25 : 24;
  std::uint32_t slots = trackSlots(static_cast<std::uint16_t>(m.bones.size()), profile);
  for (TAnimation& a : m.animations) a.tracks.resize(slots - 1, a.tracks.front());
  return buildLtb(m, profile);
}

}  // namespace korvex::test
