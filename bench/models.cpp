#include "models.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace korvex::bench {

namespace {

using test::TAnimation;
using test::TBinding;
using test::TBone;
using test::TLod;
using test::TMesh;
using test::TModel;
using test::TSocket;
using test::TTrack;
using test::TVertex;
using test::TWeightBlock;

constexpr std::uint16_t BONES = 80;
constexpr unsigned MESHES_PER_SCALE = 3;
constexpr unsigned ANIMATIONS_PER_SCALE = 40;
constexpr unsigned KEYFRAMES = 300;
constexpr std::uint32_t LOD_VERTICES[3] = {50000, 12000, 4000};
// Bones below this number move; the others only turn (one position key).
constexpr std::uint16_t MOVING_BONES = 4;
// Weight blocks cover this many vertices; a block must start below 32768.
constexpr std::int16_t BLOCK_VERTICES = 1500;

// A fixed-seed generator, so that every run benchmarks the same bytes.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 16);
  }
  // Uniform in [lo, hi).
  float uniform(float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(next() & 0xFFFFFF) / 16777216.0f;
  }

 private:
  std::uint64_t state_;
};

void unitVector(Random& r, float* v) {
  float x = r.uniform(-1, 1), y = r.uniform(-1, 1), z = r.uniform(-1, 1);
  float n = std::sqrt(x * x + y * y + z * z);
  if (n < 1e-3f) n = 1.0f, x = 0, y = 0, z = 1;
  v[0] = x / n;
  v[1] = y / n;
  v[2] = z / n;
}

// Weight blocks over the LOD's vertices, each on three bones below bones in a
// row.
void addWeightBlocks(Random& r, TLod& lod, std::uint16_t bones) {
  const std::uint32_t vertexCount = static_cast<std::uint32_t>(lod.vertices.size());
  for (std::uint32_t start = 0; start < vertexCount;) {
    TWeightBlock b;
    b.start = static_cast<std::int16_t>(start);
    std::uint32_t rest = vertexCount - start;
    std::uint32_t count = start + 2 * BLOCK_VERTICES <= 32767u ? BLOCK_VERTICES : rest;
    b.count = static_cast<std::int16_t>(count);
    std::uint8_t first = static_cast<std::uint8_t>(1 + r.next() % (bones - 3u));
    b.bones[0] = first;
    b.bones[1] = static_cast<std::uint8_t>(first + 1);
    b.bones[2] = static_cast<std::uint8_t>(first + 2);
    b.indexValue = start + count;
    lod.blocks.push_back(b);
    start += count;
  }
}

// A vertex of a skinned LOD at (x, y, z): a random normal, weights and UV.
TVertex skinnedVertex(Random& r, float x, float y, float z) {
  TVertex v;
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  unitVector(r, v.normal);
  float w0 = r.uniform(0.5f, 1.0f);
  float w1 = r.uniform(0.0f, 1.0f - w0);
  v.weights[0] = w0;
  v.weights[1] = w1;
  v.weights[2] = 1.0f - w0 - w1;
  v.uv[0] = r.uniform(0, 1);
  v.uv[1] = r.uniform(0, 1);
  return v;
}

TLod skinnedLodHeader() {
  TLod lod;
  lod.typeF = 1;
  lod.typeS = 4;
  lod.textureCount = 2;
  lod.textures[0] = 1;
  lod.textures[1] = 2;
  lod.renderPriority = 1;
  return lod;
}

// A skinned LOD (mesh type 4: weights, normals, UVs, weight blocks) of about
// two triangles per vertex, like a closed surface.
TLod skinnedLod(Random& r, std::uint32_t vertexCount) {
  TLod lod = skinnedLodHeader();
  lod.vertices.reserve(vertexCount);
  for (std::uint32_t i = 0; i < vertexCount; ++i) {
    float x = r.uniform(-40, 40);
    float y = r.uniform(0, 180);
    float z = r.uniform(-25, 25);
    lod.vertices.push_back(skinnedVertex(r, x, y, z));
  }
  std::uint32_t triangles = 2 * vertexCount - 4;
  lod.indices.reserve(3 * triangles);
  for (std::uint32_t t = 0; t < triangles; ++t) {
    std::uint32_t a = (t / 2 + r.next() % 64) % vertexCount;
    lod.indices.push_back(static_cast<std::uint16_t>(a));
    lod.indices.push_back(static_cast<std::uint16_t>((a + 1) % vertexCount));
    lod.indices.push_back(static_cast<std::uint16_t>((a + 2 + t % 2) % vertexCount));
  }
  addWeightBlocks(r, lod, BONES);
  return lod;
}

// A skinned LOD shaped as an ellipsoid around centre with the given radii:
// rings + 1 circles of segments vertices from pole to pole, joined by two
// triangles per quad, so that neighbouring vertices make small triangles as
// a modelled surface does.
TLod ellipsoidLod(Random& r, const float centre[3], const float radii[3], std::uint32_t rings,
                  std::uint32_t segments, std::uint16_t bones) {
  TLod lod = skinnedLodHeader();
  constexpr float PI = 3.14159265f;
  for (std::uint32_t i = 0; i <= rings; ++i) {
    float polar = PI * static_cast<float>(i) / static_cast<float>(rings);
    for (std::uint32_t j = 0; j < segments; ++j) {
      float around = 2 * PI * static_cast<float>(j) / static_cast<float>(segments);
      float bump = 1.0f + r.uniform(-0.04f, 0.04f);
      lod.vertices.push_back(skinnedVertex(r, centre[0] + radii[0] * bump * std::sin(polar) * std::cos(around),
                                           centre[1] + radii[1] * bump * std::cos(polar),
                                           centre[2] + radii[2] * bump * std::sin(polar) * std::sin(around)));
    }
  }
  for (std::uint32_t i = 0; i < rings; ++i) {
    for (std::uint32_t j = 0; j < segments; ++j) {
      auto at = [&](std::uint32_t ring, std::uint32_t segment) {
        return static_cast<std::uint16_t>(ring * segments + segment % segments);
      };
      lod.indices.insert(lod.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      lod.indices.insert(lod.indices.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  addWeightBlocks(r, lod, bones);
  return lod;
}

// A tree of bones nodes in pre-order: node i > 0 hangs below (i - 1) / 3 of
// a breadth-first numbering, a few levels deep like a skeleton.
void addBones(Random& r, TModel& m, std::uint16_t bones) {
  std::vector<std::vector<std::uint32_t>> children(bones);
  for (std::uint32_t i = 1; i < bones; ++i) children[(i - 1) / 3].push_back(i);
  std::vector<std::uint32_t> stack = {0};
  while (!stack.empty()) {
    std::uint32_t n = stack.back();
    stack.pop_back();
    TBone b = test::bone("Bone_" + std::to_string(n), static_cast<std::uint32_t>(children[n].size()));
    b.index = static_cast<std::uint16_t>(m.bones.size());
    float angle = r.uniform(-3.1f, 3.1f);
    float c = std::cos(angle), s = std::sin(angle);
    float matrix[16] = {c, -s, 0, r.uniform(-20, 20), s, c, 0, r.uniform(-20, 20), 0, 0, 1, r.uniform(-20, 20),
                        0, 0, 0, 1};
    std::copy(matrix, matrix + 16, b.matrix);
    m.bones.push_back(b);
    for (auto it = children[n].rbegin(); it != children[n].rend(); ++it) stack.push_back(*it);
  }
}

// One animation; one in four stores plain floats, the others packed keys.
TAnimation animation(Random& r, unsigned number, std::uint16_t profile, std::uint16_t bones, unsigned keyframes) {
  TAnimation a;
  a.name = "Anim_" + std::to_string(number);
  a.compression = number % 4 == 3 ? 1 : 2;
  a.interpTime = 200;
  for (unsigned k = 0; k < keyframes; ++k) {
    a.keyframes.push_back({k * 33, k % 100 == 50 ? "sound step" : ""});
  }
  std::uint32_t tracks = test::trackSlots(bones, profile) - 1;
  for (std::uint32_t t = 0; t < tracks; ++t) {
    TTrack track;
    unsigned positions = t < MOVING_BONES ? keyframes : 1;
    for (unsigned k = 0; k < positions; ++k) {
      if (a.compression == 2) {
        track.packedPositions.push_back({static_cast<std::uint16_t>(r.next()), static_cast<std::uint16_t>(r.next()),
                                         static_cast<std::uint16_t>(r.next())});
      } else {
        track.positions.push_back({r.uniform(-50, 50), r.uniform(-50, 50), r.uniform(0, 100)});
      }
    }
    for (unsigned k = 0; k < keyframes; ++k) {
      float q[4];
      unitVector(r, q);
      float w = r.uniform(0.2f, 1.0f);
      float s = std::sqrt(1.0f - w * w);
      if (a.compression == 2) {
        auto pack = [](float v) { return static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767.0f)); };
        track.packedRotations.push_back({pack(q[0] * s), pack(q[1] * s), pack(q[2] * s), pack(w)});
      } else {
        track.rotations.push_back({q[0] * s, q[1] * s, q[2] * s, w});
      }
    }
    a.tracks.push_back(std::move(track));
  }
  return a;
}

// count animations, each with its binding of the same dimensions.
void addAnimations(Random& r, TModel& m, unsigned count, std::uint16_t profile, std::uint16_t bones,
                   unsigned keyframes) {
  for (unsigned i = 0; i < count; ++i) {
    m.animations.push_back(animation(r, i, profile, bones, keyframes));
    TBinding binding;
    binding.name = m.animations.back().name;
    binding.dims[0] = 24.0f;
    binding.dims[1] = 53.0f;
    binding.dims[2] = 24.0f;
    m.bindings.push_back(binding);
  }
}

}  // namespace

TModel benchModel(unsigned scale, std::uint16_t profile) {
  Random r(scale);
  TModel m;
  m.version = test::versionFor(profile);
  m.commandString = "bench";
  m.globalRadius = 120.5f;
  for (unsigned i = 0; i < MESHES_PER_SCALE * scale; ++i) {
    TMesh mesh;
    mesh.name = "Mesh_" + std::to_string(i);
    mesh.distances = {0.0f, 400.0f, 1200.0f};
    for (std::uint32_t vertices : LOD_VERTICES) mesh.lods.push_back(skinnedLod(r, vertices));
    m.meshes.push_back(std::move(mesh));
  }
  addBones(r, m, BONES);
  for (int s = 0; s < 4; ++s) {
    test::TWeightSet set;
    set.name = "Set_" + std::to_string(s);
    for (std::uint16_t b = 0; b < BONES; ++b) set.weights.push_back(b % 4 == s ? 1.0f : 0.25f);
    m.weightSets.push_back(set);
  }
  m.childModels = {"Models\\bench_a.ltb", "Models\\bench_b.ltb"};
  addAnimations(r, m, ANIMATIONS_PER_SCALE * scale, profile, BONES, KEYFRAMES);
  for (std::uint32_t s = 0; s < 6; ++s) {
    TSocket socket;
    socket.nodeIndex = s * 7;
    socket.name = "Socket_" + std::to_string(s);
    socket.position[1] = 3.5f * static_cast<float>(s);
    m.sockets.push_back(socket);
  }
  return m;
}

namespace {

// A figure of parts ellipsoids (a body, a head, then two arms), proportioned
// a little differently for each number, each part with a LOD per grid of
// rings and segments.
struct FigureSize {
  unsigned parts;
  std::vector<std::array<std::uint32_t, 2>> grids;
  std::uint16_t bones;
  unsigned animations;
  unsigned keyframes;
};

TModel figureModel(unsigned number, std::uint16_t profile, const FigureSize& size) {
  Random r(1000 + number);
  TModel m;
  m.version = test::versionFor(profile);
  m.commandString = "bench";
  m.globalRadius = 60.0f;
  const float parts[4][6] = {
      {0, 90, 0, r.uniform(14, 22), r.uniform(35, 45), r.uniform(8, 12)},
      {0, 150, 0, r.uniform(8, 11), r.uniform(10, 13), r.uniform(8, 11)},
      {-30, 100, 0, r.uniform(4, 6), r.uniform(25, 35), r.uniform(4, 6)},
      {30, 100, 0, r.uniform(4, 6), r.uniform(25, 35), r.uniform(4, 6)},
  };
  for (unsigned i = 0; i < size.parts; ++i) {
    TMesh mesh;
    mesh.name = "Part_" + std::to_string(i);
    for (std::size_t lod = 0; lod < size.grids.size(); ++lod) {
      mesh.distances.push_back(lod == 0 ? 0.0f : 300.0f * static_cast<float>(2 * lod - 1));
      mesh.lods.push_back(ellipsoidLod(r, parts[i], parts[i] + 3, size.grids[lod][0], size.grids[lod][1], size.bones));
    }
    m.meshes.push_back(std::move(mesh));
  }
  addBones(r, m, size.bones);
  addAnimations(r, m, size.animations, profile, size.bones, size.keyframes);
  return m;
}

}  // namespace

TModel midModel(unsigned number, std::uint16_t profile) {
  // LOD 0 to 2 of each part: rings and segments of its ellipsoid.
  return figureModel(number, profile, {4, {{16, 24}, {8, 12}, {4, 6}}, 24, 4, 40});
}

TModel smallModel(unsigned number, std::uint16_t profile) {
  return figureModel(number, profile, {2, {{8, 12}, {4, 6}}, 8, 2, 20});
}

namespace {

// One animation of keyframes empty keyframes whose node tracks (one per bone
// but the first) store no keys at all: every key is the repeat of nothing.
TModel keylessTracks(std::uint16_t bones, std::uint32_t keyframes) {
  TModel m;
  m.bones.resize(bones);
  m.bones[0].childCount = bones - 1u;  // a root with every other bone below it
  TAnimation a;
  a.keyframes.resize(keyframes);
  a.tracks.resize(bones - 1u);
  m.animations = {a};
  return m;
}

// One LOD of 32,767 skinned vertices and weightBlocks blocks that each cover
// all of them.
TModel fullWeightBlocks(std::uint32_t weightBlocks) {
  TModel m;
  m.bones = {test::bone("root", 0)};
  TMesh mesh;
  mesh.name = "Skin";
  TLod lod = test::simpleLod(3, 32767, 10923);
  lod.blocks.resize(weightBlocks);
  for (std::uint32_t b = 0; b < weightBlocks; ++b) {
    lod.blocks[b].count = 32767;
    lod.blocks[b].bones[0] = static_cast<std::uint8_t>(b % 200);
  }
  mesh.lods = {lod};
  m.meshes = {mesh};
  return m;
}

// Animations over 8,192 bones whose node tracks give no key: without
// keyframes each track is one byte (compression 0), with keyframes 8 bytes
// (compression 1, two counts of 0).
TModel keylessAnimations(std::uint16_t animations, std::size_t keyframes) {
  TModel m;
  m.bones.resize(8192);
  m.bones[0].childCount = 8191;
  TAnimation a;
  a.compression = keyframes == 0 ? 0 : 1;
  a.keyframes.resize(keyframes);
  a.keylessTracks = 8191;
  m.animations.assign(animations, a);
  return m;
}

// A bone of the longest name and many sockets on it.
TModel socketsOnALongName(std::uint32_t sockets) {
  TModel m;
  m.bones = {test::bone(std::string(65535, 'b'), 0)};
  m.sockets.resize(sockets);
  return m;
}

// A mesh of the longest name, then meshes that take its name (name length 0),
// 14 bytes each.
TModel repeatedMeshNames(std::uint32_t meshes) {
  TModel m;
  m.bones = {test::bone("root", 0)};
  m.meshes.resize(meshes);
  m.meshes[0].name = std::string(65535, 'm');
  return m;
}

// The same with two one-triangle LODs a mesh: every LOD's console line, and
// the .glb's meshes and nodes, name the long name.
TModel repeatedMeshNamesWithLods(std::uint32_t meshes) {
  TModel m = repeatedMeshNames(meshes);
  for (TMesh& mesh : m.meshes) mesh.lods = {test::simpleLod(1, 3, 1), test::simpleLod(1, 3, 1)};
  return m;
}

// Records of a few bytes each, 4 M of them: child models of no name (2 bytes),
// weight sets of no name and no weight (6 bytes), keyframes of no string
// (6 bytes).
TModel manySmallRecords(int kind) {
  constexpr std::size_t COUNT = 4000000;
  TModel m;
  m.bones = {test::bone("root", 0)};
  if (kind == 0) m.childModels.resize(COUNT);
  if (kind == 1) m.weightSets.resize(COUNT);
  if (kind == 2) {
    TAnimation a;
    a.keyframes.resize(COUNT);
    m.animations = {a};
  }
  return m;
}

// One LOD of three vertices and 10 M triangles: a file of indices alone.
TModel indexOnlyLod() {
  TModel m;
  m.bones = {test::bone("root", 0)};
  TMesh mesh;
  mesh.name = "Indices";
  mesh.lods = {test::simpleLod(1, 3, 10000000)};
  m.meshes = {mesh};
  return m;
}

}  // namespace

const HostileCase HOSTILE_CASES[] = {
    {"early_tracks", "8,192 bones, 4,096 keyframes, keyless tracks; ends after them", 3, 0},
    {"keyless_tracks", "1,000 bones, 33,554 keyframes, keyless tracks; converts", 0, 0},
    {"weight_blocks", "100,000 weight blocks over the same 32,767 vertices", 0, 0.2},
    {"index_only_lod", "one LOD of 3 vertices and 10 M triangles: indices alone", 0, 0},
    {"keyframeless", "600 animations without keyframes over 8,192 bones", 0, 0},
    {"socket_parents", "5,000 sockets on one bone of a 65,535-byte name", 0, 0},
    {"mesh_names", "5,000 meshes taking the 65,535-byte name of the first", 0, 0},
    {"child_models", "4 M child models of no name", 0, 0},
    {"weight_sets", "4 M weight sets of no name and no weight", 0, 0},
    {"keyframes", "4 M keyframes of no string", 0, 0},
    {"empty_tracks", "1,000 animations of one keyframe over 8,192 bones, no track gives a key", 0, 0},
    {"mesh_name_lods", "4,000 two-LOD meshes taking the 65,535-byte name of the first", 0, 0},
};
const std::size_t HOSTILE_CASE_COUNT = sizeof HOSTILE_CASES / sizeof HOSTILE_CASES[0];

TModel hostileModel(std::size_t i) {
  switch (i) {
    case 0: {
      TModel m = keylessTracks(8192, 4096);
      m.endAfter = test::EndAfter::Animations;
      return m;
    }
    case 1:
      return keylessTracks(1000, 33554);
    case 2:
      return fullWeightBlocks(100000);
    case 3:
      return indexOnlyLod();
    case 4:
      return keylessAnimations(600, 0);
    case 5:
      return socketsOnALongName(5000);
    case 6:
      return repeatedMeshNames(5000);
    case 7:
    case 8:
    case 9:
      return manySmallRecords(static_cast<int>(i) - 7);
    case 10:
      return keylessAnimations(1000, 1);
    default:
      return repeatedMeshNamesWithLods(4000);
  }
}

}  // namespace korvex::bench
