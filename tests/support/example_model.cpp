#include "support/example_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvex::test {

namespace {

TLod skinnedLod(std::size_t vertexCount, std::size_t triangleCount) {
  TLod lod = simpleLod(4, vertexCount, triangleCount);
  lod.textures[0] = 3;
  lod.renderPriority = 1;
  for (std::size_t i = 0; i < lod.vertices.size(); ++i) {
    // The two weights add up to 1 on each vertex: 1 and 0 on even ones, 0.75 and 0.25 on odd ones.
    lod.vertices[i].weights[0] = i % 2 == 0 ? 1.0f : 0.75f;
    lod.vertices[i].weights[1] = i % 2 == 0 ? 0.0f : 0.25f;
  }
  TWeightBlock first;
  first.start = 0;
  // The blocks split the vertices without gap or overlap: 6 give 3 and 3, and 5 would give 2 and
  // 3, because the second block starts at the first one's count and takes what is left.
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

TLod lodOf(const std::vector<Position>& positions, const std::vector<std::uint16_t>& indices) {
  TLod lod = simpleLod(1, 0, 0);
  for (const Position& p : positions) {
    TVertex v;
    std::copy(p.begin(), p.end(), v.position);
    // NaN spreads through arithmetic, so a result computed from these normals, and not from the
    // triangles, turns NaN.
    std::fill(v.normal, v.normal + 3, std::numeric_limits<float>::quiet_NaN());
    lod.vertices.push_back(v);
  }
  lod.indices = indices;
  return lod;
}

TModel exampleWithMeshes(const std::vector<TLod>& lods) {
  TModel m = exampleModel();
  m.meshes.clear();
  for (std::size_t i = 0; i < lods.size(); ++i) {
    TMesh mesh;
    mesh.name = "Mesh" + std::to_string(i);
    // One distance for the one LOD; bones, sockets and animations stay those of the example.
    mesh.distances = {0.0f};
    mesh.lods = {lods[i]};
    m.meshes.push_back(mesh);
  }
  return m;
}

TModel houseModel() {
  // Corners 0 to 3 lie at z0 and 4 to 7 are the same corners at z1, with two triangles for each of
  // the six faces. The order within a triangle makes the cross product of its edges point into the
  // box: 0, 1, 2 goes +x then +y, giving +z on the z0 side. The roof keeps the same order.
  auto box = [](float x0, float y0, float z0, float x1, float y1, float z1) {
    return lodOf({{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                  {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
                 {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                  3, 2, 6, 3, 6, 7, 0, 3, 7, 0, 7, 4, 1, 5, 6, 1, 6, 2});
  };
  TLod roof = lodOf({{-45, 60, -35}, {45, 60, -35}, {0, 100, -35}, {-45, 60, 35}, {45, 60, 35}, {0, 100, 35}},
                    {0, 1, 2, 3, 5, 4, 0, 2, 5, 0, 5, 3, 1, 4, 5, 1, 5, 2, 0, 3, 4, 0, 4, 1});
  return exampleWithMeshes({box(-40, 0, -30, 40, 60, 30), roof, box(15, 70, -10, 27, 105, 2)});
}

TModel figureModel() {
  auto ellipsoid = [](Position centre, Position radii, std::uint16_t rings, std::uint16_t segments) {
    constexpr double PI = 3.14159265358979;
    std::vector<Position> positions;
    for (std::uint16_t i = 0; i <= rings; ++i) {
      const double polar = PI * i / rings;
      for (std::uint16_t j = 0; j < segments; ++j) {
        const double around = 2 * PI * j / segments;
        positions.push_back({static_cast<float>(centre[0] + radii[0] * std::sin(polar) * std::cos(around)),
                             static_cast<float>(centre[1] + radii[1] * std::cos(polar)),
                             static_cast<float>(centre[2] + radii[2] * std::sin(polar) * std::sin(around))});
      }
    }
    std::vector<std::uint16_t> indices;
    auto at = [segments](std::uint16_t ring, std::uint16_t segment) {
      return static_cast<std::uint16_t>(ring * segments + segment % segments);
    };
    for (std::uint16_t i = 0; i < rings; ++i) {
      for (std::uint16_t j = 0; j < segments; ++j) {
        indices.insert(indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      }
    }
    return lodOf(positions, indices);
  };
  return exampleWithMeshes({ellipsoid({0, 90, 0}, {18, 40, 10}, 16, 24), ellipsoid({0, 150, 0}, {10, 12, 9}, 10, 14),
                            ellipsoid({-12, 95, 10}, {5, 30, 5}, 12, 10)});
}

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
  // Three tracks, one fewer than the four bones; exampleFileFor changes this number to suit a
  // profile.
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
  // These tracks fill only the packed lists, so exampleWithEveryFloat finds no floats in them.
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

  // Bindings match animations by position: the unnamed first one leaves Idle its name, the second
  // renames Walk to Walk_Fast when the file is read.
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
  m.version = versionFor(profile);
  std::uint32_t slots = trackSlots(static_cast<std::uint16_t>(m.bones.size()), profile);
  // Added tracks are copies of the first, so each animation needs at least one. With 4 slots the
  // three tracks stay as they are; with 5 a fourth is added.
  for (TAnimation& a : m.animations) a.tracks.resize(slots - 1, a.tracks.front());
  return buildLtb(m, profile);
}

TModel exampleWithEveryFloat(float x) {
  TModel m = exampleModel();
  m.globalRadius = x;
  for (TMesh& mesh : m.meshes) {
    mesh.distances.assign(mesh.lods.size(), x);
    for (TLod& lod : mesh.lods) {
      for (TVertex& v : lod.vertices) {
        for (float* f : {v.position, v.weights, v.normal}) std::fill(f, f + 3, x);
        v.extra.assign(1, x);
        std::fill(v.uv, v.uv + 2, x);
      }
    }
  }
  // Type 5 geometry carries the extra value of each vertex.
  TLod extra = simpleLod(0, 3, 1);
  extra.typeF = 3;
  for (TVertex& v : extra.vertices) {
    for (float* f : {v.position, v.weights, v.normal}) std::fill(f, f + 3, x);
    v.extra.assign(1, x);
  }
  // This LOD joins after the loop over the meshes, so it had to be filled on its own, and the mesh
  // now needs a second distance.
  m.meshes[1].lods.push_back(extra);
  m.meshes[1].distances.assign(2, x);
  for (TBone& b : m.bones) std::fill(b.matrix, b.matrix + 16, x);
  for (TWeightSet& w : m.weightSets) w.weights.assign(w.weights.size(), x);
  for (TAnimation& a : m.animations) {
    std::fill(a.translation, a.translation + 3, x);
    for (TTrack& t : a.tracks) {
      for (auto& p : t.positions) p.fill(x);
      for (auto& r : t.rotations) r.fill(x);
    }
  }
  for (TSocket& s : m.sockets) {
    std::fill(s.position, s.position + 3, x);
    std::fill(s.rotation, s.rotation + 4, x);
    std::fill(s.scale, s.scale + 3, x);
  }
  for (TBinding& b : m.bindings) {
    std::fill(b.dims, b.dims + 3, x);
    std::fill(b.translation, b.translation + 3, x);
  }
  return m;
}

}  // namespace korvex::test
