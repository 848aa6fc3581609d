// The .glb of builder-made models read back with an independent loader
// (Debian's tinygltf) and compared with what the reader made of the LTB:
// counts, names, vertices, triangles, joints and weights, the skeleton's world
// and inverse bind matrices, keyframe times and keys; then the section
// switches, the mends on hostile data and the bytes' determinism.
#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include "gltf_files.h"
#include "lta/document.h"
#include "lta/memory_sink.h"
#include "model/facts.h"
#include "platform/console.h"
#include "support/example_model.h"
#include "text/ordered_pool.h"

namespace korvex::test {
namespace {

using Mat4 = std::array<double, 16>;  // row r, column c at 4r + c, as a bone matrix

// The checks are EXPECTs, since a function that returns a value cannot use ASSERT; after a failed
// load the caller goes on with whatever the loader left. A mere warning of the loader fails the
// test too.
tinygltf::Model load(const std::vector<std::uint8_t>& glb) {
  tinygltf::Model m;
  std::string err, warn;
  EXPECT_FALSE(glb.empty());
  EXPECT_TRUE(loadGlb(glb, m, err, warn)) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(warn, "");
  return m;
}

// Every component of an accessor, element after element.
std::vector<double> values(const tinygltf::Model& m, int index) {
  // An absent accessor or view is -1 in tinygltf; cast to std::size_t it is far past the end, so
  // at() throws and the test fails instead of reading elsewhere.
  const tinygltf::Accessor& a = m.accessors.at(static_cast<std::size_t>(index));
  const tinygltf::BufferView& v = m.bufferViews.at(static_cast<std::size_t>(a.bufferView));
  const std::vector<unsigned char>& data = m.buffers.at(static_cast<std::size_t>(v.buffer)).data;
  const int components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
  const int size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
  // A stride of 0 means tightly packed: 3 floats take 12 bytes, so component 1 of element 2 starts
  // 2 * 12 + 4 = 28 bytes past the two offsets.
  const std::size_t stride = v.byteStride != 0 ? v.byteStride : static_cast<std::size_t>(components * size);
  std::vector<double> out;
  for (std::size_t i = 0; i < a.count; ++i) {
    for (int c = 0; c < components; ++c) {
      const std::size_t at = v.byteOffset + a.byteOffset + i * stride + static_cast<std::size_t>(c * size);
      EXPECT_LE(at + static_cast<std::size_t>(size), data.size());
      const unsigned char* p = data.data() + at;
      switch (a.componentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
          out.push_back(p[0]);
          break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
          std::uint16_t x;
          std::memcpy(&x, p, 2);
          out.push_back(x);
          break;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
          std::uint32_t x;
          std::memcpy(&x, p, 4);
          out.push_back(x);
          break;
        }
        // Floats widen to double without loss, so tests may compare them for equality with the
        // floats of the Model. A component type not named above is read here as a float too.
        default: {
          float x;
          std::memcpy(&x, p, 4);
          out.push_back(x);
        }
      }
    }
  }
  return out;
}

// Reads the first primitive alone. An absent attribute gives an empty vector and no failure, so a
// size check is what reveals it.
std::vector<double> attribute(const tinygltf::Model& m, int mesh, const char* name) {
  const tinygltf::Primitive& p = m.meshes.at(static_cast<std::size_t>(mesh)).primitives.at(0);
  auto it = p.attributes.find(name);
  if (it == p.attributes.end()) return {};
  return values(m, it->second);
}

Mat4 identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// For column vectors: b acts first, then a. out has to start at zero, as the sums are built up in
// it.
Mat4 product(const Mat4& a, const Mat4& b) {
  Mat4 out{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      for (int k = 0; k < 4; ++k) out[4 * r + c] += a[4 * r + k] * b[4 * k + c];
    }
  }
  return out;
}

// A node's own transform, from its translation, rotation and scale.
Mat4 localOf(const tinygltf::Node& n) {
  // glTF forbids a matrix on a node that an animation targets, so the writer must give
  // translation, rotation and scale; parts left out have the defaults below.
  EXPECT_TRUE(n.matrix.empty());
  double t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
  for (std::size_t i = 0; i < n.translation.size(); ++i) t[i] = n.translation[i];
  for (std::size_t i = 0; i < n.rotation.size(); ++i) q[i] = n.rotation[i];
  for (std::size_t i = 0; i < n.scale.size(); ++i) s[i] = n.scale[i];
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  // The matrix of a unit quaternion x, y, z, w. With (0, 0, 0.6, 0.8) the first row is 1 - 2 *
  // 0.36 = 0.28, then -0.96 and 0: a turn about z.
  const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                          {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                          {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  Mat4 m = identity();
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) m[4 * row + c] = r[row][c] * s[c];
    m[4 * row + 3] = t[row];
  }
  return m;
}

// The world matrix of a node: its parents' transforms times its own.
Mat4 worldOf(const tinygltf::Model& m, int node) {
  // Nodes list their children but not their parent, so the links are turned round first. A glTF
  // node has at most one parent, which makes one map entry enough.
  std::map<int, int> parent;
  for (std::size_t i = 0; i < m.nodes.size(); ++i) {
    for (int c : m.nodes[i].children) parent[c] = static_cast<int>(i);
  }
  Mat4 world = localOf(m.nodes.at(static_cast<std::size_t>(node)));
  // Climbs to the root, putting each parent on the left: grandparent * (parent * node). A node
  // that is no one's child ends the walk, at once for a root.
  for (auto it = parent.find(node); it != parent.end(); it = parent.find(it->second)) {
    world = product(localOf(m.nodes.at(static_cast<std::size_t>(it->second))), world);
  }
  return world;
}

// The inverse by Gauss-Jordan elimination with pivoting.
Mat4 inverseOf(Mat4 a) {
  Mat4 inv = identity();
  for (int c = 0; c < 4; ++c) {
    // The largest value left in the column becomes the pivot. Without the swap a turn by 90
    // degrees, with 0 on the diagonal, would divide by 0; a singular matrix still does, so callers
    // must pass invertible ones.
    int pivot = c;
    for (int r = c + 1; r < 4; ++r) {
      if (std::fabs(a[4 * r + c]) > std::fabs(a[4 * pivot + c])) pivot = r;
    }
    for (int k = 0; k < 4; ++k) {
      std::swap(a[4 * c + k], a[4 * pivot + k]);
      std::swap(inv[4 * c + k], inv[4 * pivot + k]);
    }
    // Kept apart because the loop sets a[4 * c + c] to 1 at k == c, while the elements after it
    // still need the old value; f below is copied for the same reason.
    const double d = a[4 * c + c];
    for (int k = 0; k < 4; ++k) {
      a[4 * c + k] /= d;
      inv[4 * c + k] /= d;
    }
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = a[4 * r + c];
      for (int k = 0; k < 4; ++k) {
        a[4 * r + k] -= f * a[4 * c + k];
        inv[4 * r + k] -= f * inv[4 * c + k];
      }
    }
  }
  return inv;
}

void expectNear(const Mat4& got, const Mat4& want, double tolerance, const std::string& what) {
  for (int e = 0; e < 16; ++e) EXPECT_NEAR(got[e], want[e], tolerance) << what << " element " << e;
}

Mat4 boneMatrix(const Bone& b) {
  Mat4 m;
  for (int e = 0; e < 16; ++e) m[e] = b.matrix[e];
  return m;
}

int nodeNamed(const tinygltf::Model& m, const std::string& name) {
  for (std::size_t i = 0; i < m.nodes.size(); ++i) {
    if (m.nodes[i].name == name) return static_cast<int>(i);
  }
  ADD_FAILURE() << "no node " << name;
  return -1;
}

// The frames a .glb is written in: glTF's (the engine's mirrored in X,
// S = diag(-1, 1, 1)) and, under -stored_frame, the file's own.
struct Frame {
  const char* name;
  bool mirror;
  // Component e of a point or direction; of a quaternion (x, y, z, w).
  double point(const double* v, int e) const { return mirror && e == 0 ? -v[e] : v[e]; }
  double quaternion(const double* q, int e) const { return mirror && (e == 1 || e == 2) ? -q[e] : q[e]; }
  // S M S.
  Mat4 matrix(Mat4 m) const {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        if (mirror && (r == 0) != (c == 0)) m[4 * r + c] = -m[4 * r + c];
      }
    }
    return m;
  }
  // The corner of a stored triangle written at corner c: a c b when mirrored.
  std::size_t corner(std::size_t c) const { return mirror && c != 0 ? 3 - c : c; }
  Options options() const {
    Options o;
    o.storedFrame = !mirror;
    return o;
  }
};
constexpr Frame FRAMES[] = {{"glTF's frame", true}, {"-stored_frame", false}};

Model modelOf(const GltfCase& c, Options& options) { return modelOf(c.model, c.profile, options); }

// Each case against what the reader made of it, in each frame: every vertex,
// triangle and bone, every key of every channel, mirrored into glTF's frame
// or as stored.
TEST(GltfReader, EveryModelHoldsWhatTheReaderRead) {
  for (const auto& [c, frame] : [] {
         std::vector<std::pair<GltfCase, Frame>> rows;
         for (const GltfCase& c : builderCases()) {
           for (const Frame& f : FRAMES) rows.emplace_back(c, f);
         }
         return rows;
       }()) {
    SCOPED_TRACE(c.name + " in " + frame.name);
    Options options;
    const Model model = modelOf(c, options);
    GlbMends mends;
    const tinygltf::Model g = load(glbOf(c.model, c.profile, mends, frame.options()));
    mends[Mend::rotationsNormalized] = 0;
    EXPECT_EQ(mends.warningLine(), "");
    ASSERT_EQ(g.scenes.size(), 1u);
    EXPECT_EQ(g.scenes[0].name, "test");

    // Bones: nodes 0 to n-1 in the file's order, nested as the hierarchy.
    const std::size_t joints = nodeDepths(model).size();
    ASSERT_EQ(g.skins.size(), 1u);
    ASSERT_EQ(g.skins[0].joints.size(), joints);
    const std::vector<double> ibm = values(g, g.skins[0].inverseBindMatrices);
    ASSERT_EQ(ibm.size(), 16 * joints);
    for (std::size_t j = 0; j < joints; ++j) {
      EXPECT_EQ(g.skins[0].joints[j], static_cast<int>(j));
      EXPECT_EQ(g.nodes[j].name, model.bones[j].name);
      const Mat4 bone = frame.matrix(boneMatrix(model.bones[j]));
      expectNear(worldOf(g, static_cast<int>(j)), bone, 1e-5, "world of " + g.nodes[j].name);
      Mat4 inverse;
      for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 4; ++col) inverse[4 * r + col] = ibm[16 * j + 4 * col + r];  // column-major
      }
      expectNear(inverse, inverseOf(bone), 1e-5, "inverse bind of " + g.nodes[j].name);
    }
    EXPECT_EQ(g.scenes[0].nodes.at(0), 0);

    // Meshes: one per LOD, in order, each vertex as read.
    std::size_t gm = 0;
    for (const Mesh& mesh : model.meshes) {
      for (std::size_t k = 0; k < mesh.lods.size(); ++k, ++gm) {
        const MeshLod& lod = mesh.lods[k];
        ASSERT_LT(gm, g.meshes.size());
        EXPECT_EQ(g.meshes[gm].name, k == 0 ? mesh.name.str() : mesh.name.str() + " LOD " + std::to_string(k));
        const int meshIndex = static_cast<int>(gm);
        const std::vector<double> p = attribute(g, meshIndex, "POSITION");
        const std::vector<double> n = attribute(g, meshIndex, "NORMAL");
        const std::vector<double> uv = attribute(g, meshIndex, "TEXCOORD_0");
        const std::vector<double> w = attribute(g, meshIndex, "WEIGHTS_0");
        const std::vector<double> jt = attribute(g, meshIndex, "JOINTS_0");
        ASSERT_EQ(p.size(), 3 * lod.vertices.size());
        ASSERT_EQ(n.size(), p.size());
        ASSERT_EQ(uv.size(), 2 * lod.vertices.size());
        ASSERT_EQ(w.size(), 4 * lod.vertices.size());
        ASSERT_EQ(jt.size(), w.size());
        for (std::size_t i = 0; i < lod.vertices.size(); ++i) {
          const double position[3] = {lod.vertices[i].position[0], lod.vertices[i].position[1],
                                      lod.vertices[i].position[2]};
          const double normal[3] = {lod.vertices[i].normal[0], lod.vertices[i].normal[1], lod.vertices[i].normal[2]};
          for (int e = 0; e < 3; ++e) {
            EXPECT_EQ(p[3 * i + e], frame.point(position, e));
            EXPECT_EQ(n[3 * i + e], frame.point(normal, e));  // unit normals stay as read
          }
          const Uv expected = i < lod.uvs.size() ? lod.uvs[i] : Uv{};
          EXPECT_EQ(uv[2 * i], expected.u);
          EXPECT_EQ(uv[2 * i + 1], expected.v);
          EXPECT_NEAR(w[4 * i] + w[4 * i + 1] + w[4 * i + 2] + w[4 * i + 3], 1.0, 1e-6);
          for (int s = 0; s < 4; ++s) EXPECT_LT(jt[4 * i + s], static_cast<double>(joints));
        }
        const tinygltf::Primitive& prim = g.meshes[gm].primitives.at(0);
        EXPECT_EQ(prim.mode, TINYGLTF_MODE_TRIANGLES);
        const std::vector<double> indices = values(g, prim.indices);
        ASSERT_EQ(indices.size(), lod.indices.size());
        for (std::size_t i = 0; i < indices.size(); ++i) {
          EXPECT_EQ(indices[i], lod.indices[i - i % 3 + frame.corner(i % 3)]) << "corner " << i;
        }
      }
    }
    EXPECT_EQ(gm, g.meshes.size());

    // Animations: one per animation; times in seconds, every key of every
    // channel the track's key at that keyframe. One whose bones hold no key
    // has the root's bind-pose channel alone (EveryAnimationIsWritten).
    const std::size_t slot0 = slotOfBone0(options.profile);
    std::size_t ga = 0;
    for (const Animation& a : model.animations) {
      ASSERT_LT(ga, g.animations.size());
      const tinygltf::Animation& anim = g.animations[ga++];
      EXPECT_EQ(anim.name, a.name);
      std::size_t expectedChannels = 0;
      for (std::size_t j = slot0 == 0 ? 1 : 0; j < writtenBoneCount(model, options) && j < joints; ++j) {
        const TrackKeys t = a.track(j + slot0);
        expectedChannels += (t.positions.empty() ? 0 : 1) + (t.rotations.empty() ? 0 : 1);
      }
      if (expectedChannels == 0 || a.keyframes.empty()) {
        EXPECT_EQ(anim.channels.size(), 1u);
        continue;
      }
      EXPECT_EQ(anim.channels.size(), expectedChannels);
      for (const tinygltf::AnimationChannel& ch : anim.channels) {
        const tinygltf::AnimationSampler& s = anim.samplers.at(static_cast<std::size_t>(ch.sampler));
        EXPECT_EQ(s.interpolation, "LINEAR");
        const std::vector<double> times = values(g, s.input);
        ASSERT_EQ(times.size(), a.keyframes.size());
        for (std::size_t k = 0; k < times.size(); ++k) {
          EXPECT_EQ(times[k], static_cast<float>(a.keyframes.times[k] / 1000.0));
        }
        const TrackKeys track = a.track(static_cast<std::size_t>(ch.target_node) + slot0);
        const std::vector<double> out = values(g, s.output);
        const bool rotation = ch.target_path == "rotation";
        ASSERT_EQ(out.size(), times.size() * (rotation ? 4 : 3));
        for (std::size_t k = 0; k < times.size(); ++k) {
          const NodeKey key = track.key(k);
          const double length = std::sqrt(key.rotation[0] * key.rotation[0] + key.rotation[1] * key.rotation[1] +
                                          key.rotation[2] * key.rotation[2] + key.rotation[3] * key.rotation[3]);
          double q[4], position[3];
          for (int e = 0; e < 4; ++e) q[e] = key.rotation[e] / length;
          for (int e = 0; e < 3; ++e) position[e] = key.position[e];
          for (int e = 0; e < (rotation ? 4 : 3); ++e) {
            // Rotations as stored, normalized (the packed ones are not of length 1).
            const double want = rotation ? frame.quaternion(q, e) : frame.point(position, e);
            EXPECT_NEAR(out[k * (rotation ? 4 : 3) + static_cast<std::size_t>(e)], want, 1e-6)
                << ch.target_path << " of node " << ch.target_node << " key " << k;
          }
        }
      }
    }
    EXPECT_EQ(ga, g.animations.size());
  }
}

// The example, named: its LODs, materials, weights, one-bone mesh, sockets
// and keyframe strings.
TEST(GltfReader, ExampleNamesAndReadings) {
  GlbMends mends;
  const tinygltf::Model g = load(glbOf(exampleModel(), P_ROE, mends));
  EXPECT_EQ(g.asset.version, "2.0");
  ASSERT_EQ(g.meshes.size(), 3u);
  EXPECT_EQ(g.meshes[0].name, "Body");
  EXPECT_EQ(g.meshes[1].name, "Body LOD 1");
  EXPECT_EQ(g.meshes[2].name, "Gun");
  EXPECT_EQ(g.extensionsUsed, std::vector<std::string>{"MSFT_lod"});
  EXPECT_TRUE(g.extensionsRequired.empty());

  // Body's node holds LOD 0 and lists LOD 1's node, which is in no scene.
  const int body = nodeNamed(g, "Body");
  const int bodyLod1 = nodeNamed(g, "Body LOD 1");
  EXPECT_EQ(g.nodes[body].mesh, 0);
  EXPECT_EQ(g.nodes[body].skin, 0);
  EXPECT_EQ(g.nodes[bodyLod1].mesh, 1);
  EXPECT_EQ(g.nodes[bodyLod1].skin, 0);
  const tinygltf::Value& ids = g.nodes[body].extensions.at("MSFT_lod").Get("ids");
  ASSERT_EQ(ids.ArrayLen(), 1u);
  EXPECT_EQ(ids.Get(0).GetNumberAsInt(), bodyLod1);
  EXPECT_EQ(g.nodes[bodyLod1].extras.Get("lodDistance").GetNumberAsDouble(), 50.0);
  EXPECT_EQ(g.nodes[body].extras.Get("lodDistance").GetNumberAsDouble(), 0.0);
  const std::vector<int>& scene = g.scenes[0].nodes;
  EXPECT_EQ(std::count(scene.begin(), scene.end(), body), 1);
  EXPECT_EQ(std::count(scene.begin(), scene.end(), bodyLod1), 0);

  // One matte material per texture, style and priority: Body's LODs share
  // texture 3 at priority 1, each texture of its palette colour.
  ASSERT_EQ(g.materials.size(), 2u);
  EXPECT_EQ(g.materials[0].name, "texture 3 priority 1");
  EXPECT_EQ(g.materials[0].extras.Get("renderPriority").GetNumberAsInt(), 1);
  EXPECT_EQ(g.materials[0].extras.Get("renderStyle").GetNumberAsInt(), 0);
  EXPECT_EQ(g.materials[0].extras.Get("textureIndex").GetNumberAsInt(), 3);
  EXPECT_EQ(g.materials[1].name, "texture 0");
  for (const tinygltf::Material& material : g.materials) {
    EXPECT_EQ(material.pbrMetallicRoughness.metallicFactor, 0.0) << material.name;
    EXPECT_EQ(material.pbrMetallicRoughness.roughnessFactor, 1.0) << material.name;
  }
  EXPECT_NE(g.materials[0].pbrMetallicRoughness.baseColorFactor, g.materials[1].pbrMetallicRoughness.baseColorFactor);
  EXPECT_EQ(g.meshes[0].primitives[0].material, 0);
  EXPECT_EQ(g.meshes[1].primitives[0].material, 0);
  EXPECT_EQ(g.meshes[2].primitives[0].material, 1);

  // Weights from blocks: vertices 0 to 2 name bones 1 and 2, 3 to 5 bones 3
  // and 1; even vertices weigh (1, 0, 0), odd ones (0.75, 0.25, 0).
  const std::vector<double> w = attribute(g, 0, "WEIGHTS_0");
  const std::vector<double> j = attribute(g, 0, "JOINTS_0");
  const std::vector<double> w0 = {1, 0, 0, 0}, j0 = {1, 0, 0, 0};
  const std::vector<double> w1 = {0.75, 0.25, 0, 0}, j1 = {1, 2, 0, 0};
  const std::vector<double> j3 = {3, 1, 0, 0};
  EXPECT_EQ(std::vector<double>(w.begin(), w.begin() + 4), w0);
  EXPECT_EQ(std::vector<double>(j.begin(), j.begin() + 4), j0);
  EXPECT_EQ(std::vector<double>(w.begin() + 4, w.begin() + 8), w1);
  EXPECT_EQ(std::vector<double>(j.begin() + 4, j.begin() + 8), j1);
  EXPECT_EQ(std::vector<double>(j.begin() + 12, j.begin() + 16), j3);
  EXPECT_EQ(std::vector<double>(w.begin() + 12, w.begin() + 16), w1);

  // One bone for the whole LOD: Gun's vertices are bound to bone 2 alone.
  const std::vector<double> gw = attribute(g, 2, "WEIGHTS_0");
  const std::vector<double> gj = attribute(g, 2, "JOINTS_0");
  ASSERT_EQ(gw.size(), 12u);
  for (std::size_t v = 0; v < 3; ++v) {
    EXPECT_EQ(std::vector<double>(gw.begin() + 4 * v, gw.begin() + 4 * v + 4), w0);
    EXPECT_EQ(std::vector<double>(gj.begin() + 4 * v, gj.begin() + 4 * v + 4), (std::vector<double>{2, 0, 0, 0}));
  }

  // Sockets under their bones, with their position, rotation and scale.
  const int muzzle = nodeNamed(g, "Muzzle");
  const int eye = nodeNamed(g, "Eye");
  const std::vector<int>& armChildren = g.nodes[nodeNamed(g, "Arm")].children;
  const std::vector<int>& headChildren = g.nodes[nodeNamed(g, "Head")].children;
  EXPECT_EQ(armChildren, std::vector<int>{muzzle});
  EXPECT_EQ(headChildren, std::vector<int>{eye});
  EXPECT_EQ(g.nodes[muzzle].translation, (std::vector<double>{-4, 0, 0}));  // stored at x = 4
  EXPECT_EQ(g.nodes[muzzle].rotation, (std::vector<double>{0, 0, 0, 1}));
  EXPECT_EQ(g.nodes[eye].scale, (std::vector<double>{1, 2, 1}));

  // Keyframe strings: those that hold text, at their times in seconds.
  ASSERT_EQ(g.animations.size(), 2u);
  EXPECT_EQ(g.animations[0].name, "Idle");
  const tinygltf::Value& strings = g.animations[0].extras.Get("keyframeStrings");
  ASSERT_EQ(strings.ArrayLen(), 1u);
  EXPECT_EQ(strings.Get(0).Get("time").GetNumberAsDouble(), 0.5);
  EXPECT_EQ(strings.Get(0).Get("value").Get<std::string>(), "sound");
}

// The LTA document as s-expressions: an atom, a quoted string (its bytes as
// written, a zero byte among them) or a list.
struct Sexp {
  bool list = false;
  std::string text;
  std::vector<Sexp> items;

  const Sexp& operator[](std::size_t i) const { return items.at(i); }
  // The lists among items that begin with the atom head.
  std::vector<const Sexp*> all(std::string_view head) const {
    std::vector<const Sexp*> out;
    for (const Sexp& item : items) {
      if (item.list && !item.items.empty() && !item.items[0].list && item.items[0].text == head) out.push_back(&item);
    }
    return out;
  }
  const Sexp& one(std::string_view head) const {
    const std::vector<const Sexp*> found = all(head);
    if (found.size() != 1) throw std::runtime_error("not one (" + std::string(head) + ")");
    return *found[0];
  }
  double number() const { return std::stod(text); }
  std::vector<double> numbers() const {
    std::vector<double> out;
    for (const Sexp& item : items) out.push_back(item.number());
    return out;
  }
};

Sexp parseSexp(std::string_view text, std::size_t& at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  Sexp out;
  if (text.at(at) == '(') {
    out.list = true;
    ++at;
    for (;;) {
      while (std::isspace(static_cast<unsigned char>(text.at(at)))) ++at;
      if (text[at] == ')') break;
      out.items.push_back(parseSexp(text, at));
    }
    ++at;
  } else if (text[at] == '"') {
    const std::size_t end = text.find('"', at + 1);
    out.text = text.substr(at + 1, end - at - 1);
    at = end + 1;
  } else {
    const std::size_t begin = at;
    while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])) && text[at] != '(' &&
           text[at] != ')') {
      ++at;
    }
    out.text = text.substr(begin, at - begin);
  }
  return out;
}

// The name an item of the .glb stands for: its stored name where korvex
// changed its name, else its name.
std::string storedName(const nlohmann::json& item) {
  if (item.contains("extras") && item["extras"].contains("storedName")) return item["extras"]["storedName"];
  return item.value("name", "");
}

void expectNumbers(const nlohmann::json& got, const std::vector<double>& lta, const std::string& what) {
  ASSERT_EQ(got.size(), lta.size()) << what;
  for (std::size_t i = 0; i < lta.size(); ++i) EXPECT_NEAR(got[i].get<double>(), lta[i], 5e-7) << what << " " << i;
}

void expectNumbers(const std::vector<double>& got, const std::vector<double>& lta, const std::string& what) {
  expectNumbers(nlohmann::json(got), lta, what);
}

// Every value of the LTA document of a model rich in all of them is in the
// .glb's extras or structure, but the skinning weight lines (where the two
// part, see SkinningAsStored).
TEST(GltfReader, EveryValueOfTheLtaIsInTheGlb) {
  Options options;
  const Model model = modelOf(everyValueModel(), EVERY_VALUE_PROFILE, options);
  MemorySink sink;
  Console console(Console::Mode::Capture);
  writeLtaDocument(sink, model, options, RunContext(), console);
  std::size_t at = 0;
  const Sexp lta = parseSexp(sink.text(), at);
  // The LTA's numbers as stored: the mirror into glTF's frame is
  // SidesInGltfsFrame's and EveryModelHoldsWhatTheReaderRead's to check.
  Options asStored = options;
  asStored.storedFrame = true;
  GlbMends mends;
  const std::vector<std::uint8_t> glb = writeGlb(model, asStored, RunContext(), mends);
  EXPECT_EQ(mends.warningLine(), "");
  const tinygltf::Model g = load(glb);
  const nlohmann::json j = jsonChunk(glb);
  const nlohmann::json& nodes = j["nodes"];
  const nlohmann::json& scene = j["scenes"][0];

  // Every node named, no two alike.
  std::set<std::string> names;
  for (const nlohmann::json& node : nodes) {
    EXPECT_NE(node.value("name", ""), "");
    EXPECT_TRUE(names.insert(node.value("name", "")).second) << node["name"];
  }

  // Matte materials, one per texture (or none), style and priority, no two
  // of one name.
  std::set<std::string> materials;
  for (const nlohmann::json& material : j["materials"]) {
    EXPECT_TRUE(materials.insert(material["name"].get<std::string>()).second) << material["name"];
    EXPECT_EQ(material["pbrMetallicRoughness"]["metallicFactor"], 0);
  }
  EXPECT_EQ(materials, (std::set<std::string>{"texture 3 priority 1", "texture 3 style 2 priority 1", "texture 0",
                                              "no texture"}));

  const Sexp& commands = lta.one("on-load-cmds")[1];
  // Bindings: each animation's dims, translation and interpolation time.
  const std::vector<const Sexp*> bindings = commands.one("anim-bindings")[1].all("anim-binding");
  ASSERT_EQ(bindings.size(), j["animations"].size());
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    const Sexp& b = *bindings[i];
    const nlohmann::json& a = j["animations"][i];
    EXPECT_EQ(storedName(a), b.one("name")[1].text);
    expectNumbers(a["extras"]["dimensions"], b.one("dims")[1].numbers(), "dims");
    expectNumbers(a["extras"]["translation"], b.one("translation")[1].numbers(), "translation");
    EXPECT_EQ(a["extras"]["interpolationTime"], b.one("interp-time")[1].number());
  }
  // Node flags: the bones, nodes 0 on.
  const Sexp& flags = commands.one("set-node-flags")[1];
  ASSERT_GT(flags.items.size(), 0u);
  for (std::size_t i = 0; i < flags.items.size(); ++i) {
    EXPECT_EQ(storedName(nodes[i]), flags[i][0].text);
    EXPECT_EQ(nodes[i]["extras"]["nodeFlags"], flags[i][1].number());
  }
  EXPECT_EQ(scene["extras"]["commandString"], commands.one("set-command-string")[1].text);
  EXPECT_NEAR(scene["extras"]["globalRadius"].get<double>(), commands.one("set-global-radius")[1].number(), 5e-7);

  // LOD groups: the mesh nodes in order, LOD 0 in the scene listing the others.
  std::vector<const nlohmann::json*> meshNodes;
  for (const nlohmann::json& node : nodes) {
    if (node.contains("mesh")) meshNodes.push_back(&node);
  }
  std::size_t shapeNode = 0;
  std::vector<std::string> shapeNames;
  for (const Sexp* group : commands.one("lod-groups")[1].all("create-lod-group")) {
    const std::vector<double> distances = group->one("lod-dists")[1].numbers();
    const Sexp& shapes = group->one("shapes")[1];
    ASSERT_EQ(shapes.items.size(), distances.size());
    for (std::size_t k = 0; k < distances.size(); ++k, ++shapeNode) {
      ASSERT_LT(shapeNode, meshNodes.size());
      const nlohmann::json& node = *meshNodes[shapeNode];
      // LOD k's node is "MESH LOD k", or renamed with the mesh's name stored.
      std::string mesh = storedName(node);
      const std::string lod = " LOD " + std::to_string(k);
      if (k > 0 && !node["extras"].contains("storedName")) {
        ASSERT_TRUE(mesh.ends_with(lod)) << mesh;
        mesh.resize(mesh.size() - lod.size());
      }
      EXPECT_EQ(mesh, group->items.at(1).text);
      EXPECT_EQ(mesh + (k == 0 ? "" : "_" + std::to_string(k - 1)), shapes[k].text);
      EXPECT_NEAR(node["extras"]["lodDistance"].get<double>(), distances[k], 5e-7);
      shapeNames.push_back(shapes[k].text);
    }
  }
  EXPECT_EQ(shapeNode, meshNodes.size());

  // Sockets: nodes after the bones, under their parent or, of a parent in no
  // hierarchy, in the scene.
  const std::size_t bones = flags.items.size();
  std::map<std::size_t, std::size_t> parentOf;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    for (std::size_t c : nodes[i].value("children", std::vector<std::size_t>())) parentOf[c] = i;
  }
  const std::vector<const Sexp*> sockets = commands.one("add-sockets")[1].all("socket");
  for (std::size_t s = 0; s < sockets.size(); ++s) {
    const Sexp& socket = *sockets[s];
    const nlohmann::json& node = nodes.at(bones + s);
    EXPECT_EQ(storedName(node), socket[1].text);
    const std::string parent = socket.one("parent")[1].text;
    if (parent.empty()) {
      EXPECT_EQ(parentOf.count(bones + s), 0u);
      EXPECT_EQ(std::count(scene["nodes"].begin(), scene["nodes"].end(), bones + s), 1);
    } else {
      EXPECT_EQ(storedName(nodes[parentOf.at(bones + s)]), parent);
    }
    expectNumbers(node["translation"], socket.one("pos")[1].numbers(), "socket position");
    expectNumbers(node["rotation"], socket.one("quat")[1].numbers(), "socket rotation");
    expectNumbers(node["scale"], socket.one("scale")[1].numbers(), "socket scale");
  }
  // Child models as stored (".ltb", which the LTA writes ".lta"), in save order.
  const std::vector<const Sexp*> children = commands.one("add-childmodels")[1].all("child-model");
  ASSERT_EQ(children.size(), scene["extras"]["childModels"].size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    std::string stored = scene["extras"]["childModels"][i];
    if (!stored.empty()) stored.back() = 'a';
    EXPECT_EQ(children[i]->one("filename")[1].text, stored);
    EXPECT_EQ(children[i]->one("save-index")[1].number(), static_cast<double>(i + 1));
  }
  const std::vector<const Sexp*> sets = commands.one("anim-weightsets")[1].all("anim-weightset");
  ASSERT_EQ(sets.size(), scene["extras"]["weightSets"].size());
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const nlohmann::json& set = scene["extras"]["weightSets"][i];
    EXPECT_EQ(set["name"], sets[i]->one("name")[1].text);
    expectNumbers(set["weights"], sets[i]->one("weights")[1].numbers(), "weight set");
  }

  // The hierarchy: the bone nodes in pre-order, nested alike, each node's
  // world its matrix.
  std::size_t next = 0;
  const std::function<void(const Sexp&, std::size_t)> walk = [&](const Sexp& transform, std::size_t expectedParent) {
    const std::size_t i = next++;
    ASSERT_LT(i, bones);
    EXPECT_EQ(storedName(nodes[i]), transform[1].text);
    if (expectedParent != SIZE_MAX) {
      EXPECT_EQ(parentOf.at(i), expectedParent);
    }
    Mat4 matrix;
    const Sexp& rows = transform.one("matrix")[1];
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) matrix[4 * r + c] = rows[r][c].number();
    }
    expectNear(worldOf(g, static_cast<int>(i)), matrix, 1e-5, "world of " + transform[1].text);
    for (const Sexp* c : transform.all("children")) {
      for (const Sexp& child : (*c)[1].items) walk(child, i);
    }
  };
  for (const Sexp& root : lta.one("hierarchy").one("children")[1].items) walk(root, SIZE_MAX);
  EXPECT_EQ(next, bones);

  // Shapes: one glTF mesh each, in order, the vertices, the corners' texture
  // coordinates, the triangles, the texture indices, render style and priority.
  const std::vector<const Sexp*> shapes = lta.all("shape");
  ASSERT_EQ(shapes.size(), j["meshes"].size());
  for (std::size_t m = 0; m < shapes.size(); ++m) {
    const Sexp& shape = *shapes[m];
    SCOPED_TRACE(shape[1].text);
    EXPECT_EQ(shape[1].text, shapeNames.at(m));
    const Sexp& geometry = shape.one("geometry").one("mesh");
    const int mesh = static_cast<int>(m);
    std::vector<double> positions, normals, uvs;
    for (const Sexp& v : geometry.one("vertex")[1].items) {
      for (double x : v.numbers()) positions.push_back(x);
    }
    for (const Sexp& n : geometry.one("normals")[1].items) {
      for (double x : n.numbers()) normals.push_back(x);
    }
    expectNumbers(attribute(g, mesh, "POSITION"), positions, "positions");
    expectNumbers(attribute(g, mesh, "NORMAL"), normals, "normals");
    const std::vector<double> corners = geometry.one("tri-fs")[1].numbers();
    expectNumbers(values(g, g.meshes[m].primitives[0].indices), corners, "triangles");
    const std::vector<double> texcoords = attribute(g, mesh, "TEXCOORD_0");
    const Sexp& uvLines = geometry.one("uvs")[1];
    ASSERT_EQ(uvLines.items.size(), corners.size());
    for (std::size_t c = 0; c < corners.size(); ++c) {
      const auto v = static_cast<std::size_t>(corners[c]);
      expectNumbers(std::vector<double>{texcoords.at(2 * v), texcoords.at(2 * v + 1)}, uvLines[c].numbers(), "uv");
    }
    EXPECT_EQ(geometry.one("tex-fs")[1].items.size(), corners.size());
    const nlohmann::json& body = j["meshes"][m];
    expectNumbers(body["extras"]["textureIndices"], shape.one("texture-indices")[1].numbers(), "texture indices");
    const nlohmann::json& material = j["materials"][body["primitives"][0]["material"].get<std::size_t>()];
    EXPECT_EQ(material["extras"]["renderStyle"], shape.one("renderstyle-index")[1].number());
    EXPECT_EQ(material["extras"]["renderPriority"], shape.one("render-priority")[1].number());
  }

  // Animation sets: the keyframes' times and strings, each bone's keys.
  const std::vector<const Sexp*> sets2 = lta.all("animset");
  ASSERT_EQ(sets2.size(), g.animations.size());
  for (std::size_t i = 0; i < sets2.size(); ++i) {
    const Sexp& set = *sets2[i];
    SCOPED_TRACE(set[1].text);
    const nlohmann::json& a = j["animations"][i];
    EXPECT_EQ(storedName(a), set[1].text);
    const Sexp& keyframe = set.one("keyframe").one("keyframe");
    const std::vector<double> times = keyframe.one("times")[1].numbers();
    const Sexp& strings = keyframe.one("values")[1];
    std::size_t s = 0;
    for (std::size_t k = 0; k < times.size(); ++k) {
      if (strings[k].text.empty()) continue;
      const nlohmann::json& kept = a["extras"]["keyframeStrings"].at(s++);
      EXPECT_EQ(kept["value"], strings[k].text);
      EXPECT_NEAR(kept["time"].get<double>() * 1000, times[k], 1e-3);
    }
    EXPECT_EQ(s, a["extras"].value("keyframeStrings", nlohmann::json::array()).size());
    const std::vector<const Sexp*> tracks = set.one("anims")[1].all("anim");
    ASSERT_EQ(tracks.size(), bones);
    for (std::size_t b = 0; b < bones; ++b) {
      EXPECT_EQ(storedName(nodes[b]), tracks[b]->one("parent")[1].text);
      std::vector<double> position, rotation;
      for (const Sexp& key : tracks[b]->one("frames").one("posquat")[1].items) {
        for (double x : key[0].numbers()) position.push_back(x);
        for (double x : key[1].numbers()) rotation.push_back(x);
      }
      for (const tinygltf::AnimationChannel& ch : g.animations[i].channels) {
        if (ch.target_node != static_cast<int>(b)) continue;
        const tinygltf::AnimationSampler& sampler = g.animations[i].samplers.at(static_cast<std::size_t>(ch.sampler));
        std::vector<double> ms;
        for (double t : values(g, sampler.input)) ms.push_back(t * 1000);
        expectNumbers(ms, times, "times");
        expectNumbers(values(g, sampler.output), ch.target_path == "rotation" ? rotation : position, ch.target_path);
        if (ch.target_path == "rotation") rotation.clear();
        if (ch.target_path == "translation") position.clear();
      }
      EXPECT_TRUE(position.empty() && rotation.empty()) << "bone " << b << " has keys in no channel";
    }
  }
}

// Node names: an empty one is "<kind> <number>", a zero byte and other
// bytes a console line escapes are escaped alike, a name a node before has
// gets the least ".k" that no node has; the model's bytes are then the
// node's "storedName". A mesh is named as its node.
TEST(GltfReader, NodeNamesAreNonEmptyAndUnique) {
  GlbMends mends;
  const nlohmann::json j = jsonChunk(glbOf(renamedNodesModel(), P_ROE, mends));
  const struct {
    std::string name;
    std::optional<std::string> stored;
  } expected[] = {
      {"bone 0", ""},     {"A", {}},          {"A.2", "A"},           {"A.1", {}},
      {"socket 0", ""},   {"A\\x00B", std::string("A\0B", 3)},      {"mesh 0", ""},
      {"mesh 0 LOD 1", ""}, {"G\\xffn", "G\uFFFDn"}, {"M", {}},       {"M LOD 1", {}},
      {"M.1", "M"},       {"M LOD 1.1", "M"},
  };
  ASSERT_EQ(j["nodes"].size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const nlohmann::json& node = j["nodes"][i];
    EXPECT_EQ(node["name"], expected[i].name) << "node " << i;
    const nlohmann::json extras = node.value("extras", nlohmann::json::object());
    EXPECT_EQ(extras.contains("storedName"), expected[i].stored.has_value()) << expected[i].name;
    if (expected[i].stored) {
      EXPECT_EQ(extras.value("storedName", ""), *expected[i].stored) << expected[i].name;
    }
  }
  std::vector<std::string> meshes;
  for (const nlohmann::json& mesh : j["meshes"]) meshes.push_back(mesh["name"]);
  EXPECT_EQ(meshes, (std::vector<std::string>{"mesh 0", "mesh 0 LOD 1", "G\\xffn", "M", "M LOD 1", "M.1", "M LOD 1.1"}));
}

// Every animation is a glTF animation with its name, its keyframes' times in
// seconds (time 0 alone without keyframes) and its keyframe strings; where no
// bone holds a key (an animation of no track in the builder's model), its one
// channel holds the root's bind translation at every time. The names are the
// reader's (Walk's binding renames it).
TEST(GltfReader, EveryAnimationIsWritten) {
  const std::vector<double> rootTranslation = {-2.0, -1.0, 0.5};  // stored at x = 2
  for (const GltfCase& c : keylessCases()) {
    SCOPED_TRACE(c.name);
    Options options;
    const Model model = modelOf(c, options);
    GlbMends mends;
    const tinygltf::Model g = load(glbOf(c.model, c.profile, mends));
    mends[Mend::rotationsNormalized] = 0;
    EXPECT_EQ(mends.warningLine(), "");
    ASSERT_FALSE(g.nodes.empty());
    EXPECT_EQ(g.nodes[0].translation, rootTranslation);
    ASSERT_EQ(g.animations.size(), c.model.animations.size());
    for (std::size_t i = 0; i < g.animations.size(); ++i) {
      const TAnimation& want = c.model.animations[i];
      const tinygltf::Animation& anim = g.animations[i];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(anim.name, model.animations.at(i).name);  // a binding may rename it
      std::vector<double> times;
      for (const TKeyframe& k : want.keyframes) times.push_back(static_cast<float>(k.time / 1000.0));
      if (times.empty()) times = {0.0};

      const tinygltf::Value& strings = anim.extras.Get("keyframeStrings");
      std::size_t s = 0;
      for (const TKeyframe& k : want.keyframes) {
        if (k.value.empty()) continue;
        ASSERT_LT(s, strings.ArrayLen());
        EXPECT_EQ(strings.Get(static_cast<int>(s)).Get("time").GetNumberAsDouble(),
                  static_cast<float>(k.time / 1000.0));
        EXPECT_EQ(strings.Get(static_cast<int>(s)).Get("value").Get<std::string>(), k.value);
        ++s;
      }
      EXPECT_EQ(s, strings.ArrayLen());

      ASSERT_FALSE(anim.channels.empty());
      for (const tinygltf::AnimationChannel& ch : anim.channels) {
        const tinygltf::AnimationSampler& sampler = anim.samplers.at(static_cast<std::size_t>(ch.sampler));
        EXPECT_EQ(values(g, sampler.input), times);
      }
      if (!want.tracks.empty()) continue;
      ASSERT_EQ(anim.channels.size(), 1u);
      EXPECT_EQ(anim.channels[0].target_node, 0);
      EXPECT_EQ(anim.channels[0].target_path, "translation");
      const std::vector<double> out = values(g, anim.samplers.at(0).output);
      ASSERT_EQ(out.size(), 3 * times.size());
      for (std::size_t k = 0; k < times.size(); ++k) {
        EXPECT_EQ(std::vector<double>(out.begin() + 3 * k, out.begin() + 3 * k + 3), rootTranslation) << "key " << k;
      }
    }
  }
}

// A part at +X on a bone "Right" rotated about Y, with the socket "Hand" on
// it, and its mirror image at -X on "Left": each triangle's normals along
// the cross product of its edges, as the engine's front faces are.
TModel sidesModel() {
  TModel m = exampleModel();
  m.animations.clear();
  m.weightSets.clear();
  m.bones = {bone("Root", 2), bone("Right", 0), bone("Left", 0)};
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  const float right[16] = {c, 0, s, 1.5f, 0, 1, 0, 0.5f, -s, 0, c, 0, 0, 0, 0, 1};
  std::copy(right, right + 16, m.bones[1].matrix);
  m.bones[2].matrix[3] = -1.5f;
  m.bones[2].matrix[7] = 0.5f;
  for (std::uint16_t i = 0; i < 3; ++i) m.bones[i].index = i;
  // The front (-Z) and the outer side (+X) of the right part.
  const float corners[6][3] = {{1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 0, 1}};
  const float normals[2][3] = {{0, 0, -1}, {1, 0, 0}};
  m.meshes.clear();
  for (float side : {1.0f, -1.0f}) {
    TLod lod = simpleLod(1, 6, 2);
    lod.bone = side > 0 ? 1 : 2;
    for (std::size_t v = 0; v < 6; ++v) {
      for (int e = 0; e < 3; ++e) {
        lod.vertices[v].position[e] = corners[v][e] * (e == 0 ? side : 1.0f);
        lod.vertices[v].normal[e] = normals[v / 3][e] * (e == 0 ? side : 1.0f);
      }
    }
    // The mirror image winds the other way.
    lod.indices = side > 0 ? std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5} : std::vector<std::uint16_t>{0, 2, 1, 3, 5, 4};
    TMesh mesh;
    mesh.name = side > 0 ? "RightPart" : "LeftPart";
    mesh.distances = {0.0f};
    mesh.lods = {lod};
    m.meshes.push_back(mesh);
  }
  TSocket hand;
  hand.nodeIndex = 1;
  hand.name = "Hand";
  hand.position[0] = 0.5f;
  hand.rotation[1] = std::sin(0.25f);  // about Y
  hand.rotation[3] = std::cos(0.25f);
  m.sockets = {hand};
  return m;
}

// In glTF's frame the right part, its bone and its socket are at -X, and the
// left ones at +X; every triangle winds counter-clockwise seen from outside
// (its edges' cross product along its normals). -stored_frame keeps +X.
TEST(GltfReader, SidesInGltfsFrame) {
  for (const Frame& frame : FRAMES) {
    SCOPED_TRACE(frame.name);
    const double x = frame.mirror ? -1.0 : 1.0;  // where the right side is
    GlbMends mends;
    const tinygltf::Model g = load(glbOf(sidesModel(), P_ROE, mends, frame.options()));
    EXPECT_EQ(mends.warningLine(), "");
    for (const auto& [mesh, side] : {std::pair{0, 1.0}, std::pair{1, -1.0}}) {
      SCOPED_TRACE(g.meshes.at(static_cast<std::size_t>(mesh)).name);
      const tinygltf::Primitive& prim = g.meshes[static_cast<std::size_t>(mesh)].primitives.at(0);
      const tinygltf::Accessor& bounds = g.accessors.at(static_cast<std::size_t>(prim.attributes.at("POSITION")));
      EXPECT_EQ(bounds.minValues[0], side * x > 0 ? 1.0 : -2.0);
      EXPECT_EQ(bounds.maxValues[0], side * x > 0 ? 2.0 : -1.0);
      const std::vector<double> p = attribute(g, mesh, "POSITION");
      const std::vector<double> n = attribute(g, mesh, "NORMAL");
      const std::vector<double> corner = values(g, prim.indices);
      ASSERT_EQ(corner.size(), 6u);
      for (std::size_t t = 0; t < corner.size(); t += 3) {
        const std::size_t a = 3 * static_cast<std::size_t>(corner[t]), b = 3 * static_cast<std::size_t>(corner[t + 1]),
                          c = 3 * static_cast<std::size_t>(corner[t + 2]);
        const double u[3] = {p[b] - p[a], p[b + 1] - p[a + 1], p[b + 2] - p[a + 2]};
        const double v[3] = {p[c] - p[a], p[c + 1] - p[a + 1], p[c + 2] - p[a + 2]};
        const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        for (std::size_t k : {a, b, c}) {
          EXPECT_GT(cross[0] * n[k] + cross[1] * n[k + 1] + cross[2] * n[k + 2], 0.0) << "triangle " << t / 3;
        }
      }
    }
    const Mat4 right = worldOf(g, nodeNamed(g, "Right"));
    EXPECT_NEAR(right[3], 1.5 * x, 1e-6);
    EXPECT_NEAR(worldOf(g, nodeNamed(g, "Left"))[3], -1.5 * x, 1e-6);
    // The bone turns +Z towards its own side: towards -X in glTF's frame.
    EXPECT_NEAR(right[2], std::sin(0.5) * x, 1e-6);
    // The hand, 0.5 along the bone's turned X: (1.5 + 0.5 cos 0.5, 0.5, -0.5 sin 0.5) as stored.
    const Mat4 hand = worldOf(g, nodeNamed(g, "Hand"));
    EXPECT_NEAR(hand[3], (1.5 + 0.5 * std::cos(0.5)) * x, 1e-6);
    EXPECT_NEAR(hand[7], 0.5, 1e-6);
    EXPECT_NEAR(hand[11], -0.5 * std::sin(0.5), 1e-6);
    EXPECT_NEAR(g.nodes[static_cast<std::size_t>(nodeNamed(g, "Hand"))].rotation.at(1), std::sin(0.25) * x, 1e-6);
  }
}

// A socket whose node is no bone of the tree stands in the scene.
TEST(GltfReader, SocketOfNoBoneStandsInTheScene) {
  TModel m = exampleModel();
  // The example has four bones, 0 to 3, so 99 names none and the socket keeps a node without a
  // parent.
  m.sockets[0].nodeIndex = 99;
  GlbMends mends;
  const tinygltf::Model g = load(glbOf(m, P_ROE, mends));
  const int muzzle = nodeNamed(g, "Muzzle");
  EXPECT_EQ(std::count(g.scenes[0].nodes.begin(), g.scenes[0].nodes.end(), muzzle), 1);
  for (const tinygltf::Node& n : g.nodes) EXPECT_EQ(std::count(n.children.begin(), n.children.end(), muzzle), 0);
}

// The first slot: under Rubies and Tron it is the reader's constant pose, so
// bone 0 has no channel; Combat Arms and view models give bone 0 slot 1.
TEST(GltfReader, BoneZeroIsAnimatedOnlyWhereItHasATrack) {
  const struct {
    std::uint16_t profile;
    bool rootAnimated;
  } rows[] = {{P_ROE, false}, {P_TRON, false}, {P_CARMS, true}, {P_ROE | P_VIEW, true}, {P_TRON | P_VIEW, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.profile);
    TModel m = exampleModel();
    // Fits the tracks to the profile before the build. Under -roe four bones take slots 0 to 3,
    // and slot 0 is not stored, which makes 3 tracks; with bone 0 in slot 1 at least 4 are needed.
    for (TAnimation& a : m.animations) a.tracks.resize(trackSlots(4, row.profile) - 1, a.tracks.front());
    GlbMends mends;
    const tinygltf::Model g = load(glbOf(m, row.profile, mends));
    bool rootAnimated = false;
    std::set<int> animated;
    for (const tinygltf::AnimationChannel& ch : g.animations.at(0).channels) animated.insert(ch.target_node);
    rootAnimated = animated.count(0) == 1;
    EXPECT_EQ(rootAnimated, row.rootAnimated);
    // Bones 1 to 3 always are; the extra view-model record never is.
    EXPECT_EQ(animated.size(), row.rootAnimated ? 4u : 3u);
    EXPECT_EQ(g.skins.at(0).joints.size(), 4u);
  }
}

// Combat Arms writes no texture coordinates in the LTA; the .glb keeps those
// the file holds.
TEST(GltfReader, CombatArmsKeepsTheTextureCoordinates) {
  TModel m = meshTypesModel();
  m.animations.clear();
  GlbMends mends;
  const tinygltf::Model g = load(glbOf(m, P_CARMS, mends));
  // Mesh 4 is the fifth of meshTypesModel's list, with 4 vertices and so 8 values; 2 and 3 belong
  // to vertex 1.
  const std::vector<double> uv = attribute(g, 4, "TEXCOORD_0");  // type 4: coordinates in the file
  ASSERT_EQ(uv.size(), 8u);
  EXPECT_FLOAT_EQ(static_cast<float>(uv[2]), 0.1f);
  EXPECT_FLOAT_EQ(static_cast<float>(uv[3]), 0.9f);
}

// -no_lods: LOD 0 only; -no_anims: no animation; -no_bones: meshes only.
TEST(GltfReader, SectionSwitches) {
  GlbMends mends;
  Options noLods;
  noLods.withLods = false;
  const tinygltf::Model lods = load(glbOf(exampleModel(), P_ROE, mends, noLods));
  EXPECT_EQ(lods.meshes.size(), 2u);
  // With a single level per mesh there is nothing to list, so the extension must vanish from the
  // file's list as well as from Body's node.
  EXPECT_TRUE(lods.extensionsUsed.empty());
  EXPECT_EQ(lods.nodes[nodeNamed(lods, "Body")].extensions.count("MSFT_lod"), 0u);
  EXPECT_EQ(lods.animations.size(), 2u);

  Options noAnims;
  noAnims.withAnims = false;
  const tinygltf::Model anims = load(glbOf(exampleModel(), P_ROE, mends, noAnims));
  EXPECT_TRUE(anims.animations.empty());
  EXPECT_EQ(anims.skins.size(), 1u);
  EXPECT_EQ(anims.meshes.size(), 3u);

  Options noBones;
  noBones.withBones = false;
  const tinygltf::Model bones = load(glbOf(exampleModel(), P_ROE, mends, noBones));
  EXPECT_TRUE(bones.skins.empty());
  // Channels need bone nodes as targets, so without bones the animations go as well, though
  // withAnims is left as it was.
  EXPECT_TRUE(bones.animations.empty());
  EXPECT_EQ(bones.meshes.size(), 3u);
  EXPECT_EQ(bones.nodes.size(), 3u);  // Body, Body LOD 1, Gun
  for (const tinygltf::Mesh& mesh : bones.meshes) {
    EXPECT_EQ(mesh.primitives[0].attributes.count("JOINTS_0"), 0u);
    EXPECT_EQ(mesh.primitives[0].attributes.count("WEIGHTS_0"), 0u);
  }
}

// Indices are u16 while every vertex number is below 65535, u32 past that;
// joints are u8 up to 256 bones, u16 past that.
TEST(GltfReader, IndexAndJointWidths) {
  const struct {
    std::size_t vertices;
    int indexType;
  } rows[] = {{65535, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT}, {65536, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT}};
  for (const auto& row : rows) {
    // The reader wants no fewer corners than vertices.
    TModel m = exampleWithMeshes({simpleLod(1, row.vertices, row.vertices / 3 + 1)});
    std::vector<std::uint16_t>& corners = m.meshes[0].lods[0].indices;
    const std::vector<std::uint16_t> first = {0, 1, 65534, 65534, 1, 0};
    std::copy(first.begin(), first.end(), corners.begin());
    GlbMends mends;
    const tinygltf::Model g = load(glbOf(m, P_ROE, mends));
    const tinygltf::Accessor& a = g.accessors.at(static_cast<std::size_t>(g.meshes[0].primitives[0].indices));
    EXPECT_EQ(a.componentType, row.indexType) << row.vertices;
    const std::vector<double> indices = values(g, g.meshes[0].primitives[0].indices);
    ASSERT_EQ(indices.size(), corners.size());
    EXPECT_EQ(std::vector<double>(indices.begin(), indices.begin() + 6),
              (std::vector<double>{0, 65534, 1, 65534, 0, 1}));  // each triangle's winding reversed
  }
  for (std::size_t bones : {256u, 257u}) {
    TModel m = exampleModel();
    m.bones = {bone("Root", static_cast<std::uint32_t>(bones - 1))};
    for (std::size_t b = 1; b < bones; ++b) {
      std::string name = "B";
      name += std::to_string(b);
      m.bones.push_back(bone(name, 0));
    }
    m.animations.clear();
    m.sockets.clear();
    m.meshes[1].lods[0].bone = 255;
    GlbMends mends;
    const tinygltf::Model g = load(glbOf(m, P_ROE, mends));
    const tinygltf::Accessor& a =
        g.accessors.at(static_cast<std::size_t>(g.meshes[2].primitives[0].attributes.at("JOINTS_0")));
    EXPECT_EQ(a.componentType,
              bones > 256 ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT : TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE);
    EXPECT_EQ(attribute(g, 2, "JOINTS_0")[0], 255.0);
  }
}

// Each fault mended and counted, nothing else; the file still loads.
TEST(GltfReader, MendsAreCounted) {
  for (const MendCase& c : mendCases()) {
    SCOPED_TRACE(c.name);
    GlbMends mends;
    load(glbOf(c.model, P_ROE, mends));
    GlbMends expected;
    for (const auto& [field, count] : c.expected) expected[field] = count;
    EXPECT_EQ(mends.warningLine(), expected.warningLine());
    EXPECT_EQ(mends.any(), !c.expected.empty());
  }
}

// Whatever was mended, the bind pose leaves the mesh as stored: every
// joint's world as written times its inverse bind matrix is the identity,
// also where a bone's world could not be its matrix.
TEST(GltfReader, BindPoseKeepsTheMesh) {
  for (const MendCase& c : mendCases()) {
    SCOPED_TRACE(c.name);
    GlbMends mends;
    const tinygltf::Model g = load(glbOf(c.model, P_ROE, mends));
    if (g.skins.empty()) continue;
    const std::vector<double> ibm = values(g, g.skins[0].inverseBindMatrices);
    for (std::size_t j = 0; j < g.skins[0].joints.size(); ++j) {
      Mat4 inverse;
      for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 4; ++col) inverse[4 * r + col] = ibm[16 * j + 4 * col + r];  // column-major
      }
      // Skinning moves a vertex by world * inverse bind. A fitted bone therefore needs the inverse
      // of its world as written: the inverse of the stored matrix would leave the difference, such
      // as Spine's shear, in the mesh.
      expectNear(product(worldOf(g, g.skins[0].joints[j]), inverse), identity(), 1e-5,
                 "bind pose of " + g.nodes[static_cast<std::size_t>(g.skins[0].joints[j])].name);
    }
  }
}

// What the mends leave: the values glTF can hold, said in one line.
TEST(GltfReader, MendedValues) {
  std::map<std::string, MendCase> byName;
  for (MendCase& c : mendCases()) byName.emplace(c.name, std::move(c));
  auto glb = [&](const char* name, GlbMends& mends) { return load(glbOf(byName.at(name).model, P_ROE, mends)); };
  {
    GlbMends mends;
    const tinygltf::Model g = glb("a LOD left with no triangle", mends);
    EXPECT_EQ(mends.warningLine(),
              "Warning: glTF: 2 triangles past the vertex list left out, 1 LOD with no triangle left without a mesh\n");
    ASSERT_EQ(g.meshes.size(), 2u);  // Body, Gun
    EXPECT_TRUE(g.extensionsUsed.empty());
  }
  {
    GlbMends mends;
    const tinygltf::Model g = glb("a triangle past the vertex list", mends);
    EXPECT_EQ(values(g, g.meshes[0].primitives[0].indices).size(), 9u);
  }
  {
    GlbMends mends;
    const tinygltf::Model g = glb("an infinite position", mends);
    EXPECT_EQ(attribute(g, 2, "POSITION")[0], 0.0);
    // Gun's x are 0 (mended), -1 and -2 in glTF's frame: the 0 bounds them.
    EXPECT_EQ(g.accessors.at(static_cast<std::size_t>(g.meshes[2].primitives[0].attributes.at("POSITION"))).maxValues,
              (std::vector<double>{0, 4, 6}));
  }
  for (const char* name : {"a NaN normal", "a zero normal"}) {
    GlbMends mends;
    const tinygltf::Model g = glb(name, mends);
    const std::vector<double> n = attribute(g, 2, "NORMAL");
    EXPECT_EQ(std::vector<double>(n.begin() + 3, n.begin() + 6), (std::vector<double>{0, 0, 1})) << name;
  }
  {
    GlbMends mends;
    const tinygltf::Model g = glb("a long normal", mends);
    EXPECT_EQ(attribute(g, 2, "NORMAL")[8], 1.0);
  }
  const struct {
    const char* name;
    std::size_t vertex;
    std::vector<double> joints, weights;
  } skins[] = {
      {"weights above 1", 1, {1, 2, 0, 0}, {0.5, 0.5, 0, 0}},
      // The fourth slot names no bone: 1 minus the three is no joint's weight.
      {"a negative weight", 1, {1, 2, 0, 0}, {0.6666666269302368, 0.3333333432674408, 0, 0}},
      {"a bone named twice", 1, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {"a NaN weight", 1, {0, 2, 0, 0}, {0, 1, 0, 0}},
  };
  for (const auto& row : skins) {
    GlbMends mends;
    const tinygltf::Model g = glb(row.name, mends);
    const std::vector<double> j = attribute(g, 0, "JOINTS_0");
    const std::vector<double> w = attribute(g, 0, "WEIGHTS_0");
    const auto at = static_cast<std::ptrdiff_t>(4 * row.vertex);
    EXPECT_EQ(std::vector<double>(j.begin() + at, j.begin() + at + 4), row.joints) << row.name;
    EXPECT_EQ(std::vector<double>(w.begin() + at, w.begin() + at + 4), row.weights) << row.name;
  }
  {
    GlbMends mends;
    const tinygltf::Model g = glb("a bone past the joints", mends);
    EXPECT_EQ(attribute(g, 2, "JOINTS_0"), std::vector<double>(12, 0.0));
  }
  {
    GlbMends mends;
    const tinygltf::Model g = glb("a singular bone matrix", mends);
    expectNear(worldOf(g, 2), identity(), 1e-6, "singular Head");
    const std::vector<double> ibm = values(g, g.skins[0].inverseBindMatrices);
    const Mat4 one = identity();
    EXPECT_EQ(std::vector<double>(ibm.begin() + 32, ibm.begin() + 48), std::vector<double>(one.begin(), one.end()));
  }
  {
    // The nearest rotation and scale of a shear keeps the translation.
    GlbMends mends;
    const tinygltf::Model g = glb("a sheared bone matrix", mends);
    const Mat4 w = worldOf(g, 1);
    EXPECT_NEAR(w[7], 1.5, 1e-6);
    EXPECT_NEAR(w[3], 0.0, 1e-6);
  }
  {
    GlbMends mends;
    const tinygltf::Model g = glb("keyframe times that do not increase", mends);
    const tinygltf::AnimationSampler& s = g.animations.at(0).samplers.at(0);
    EXPECT_EQ(values(g, s.input), (std::vector<double>{0, 0.5, 0.75}));
    EXPECT_EQ(values(g, s.output).size(), 9u);
    // Every keyframe string is kept, also of a dropped keyframe.
    EXPECT_EQ(g.animations[0].extras.Get("keyframeStrings").ArrayLen(), 2u);
  }
  {
    GlbMends mends;
    const tinygltf::Model g = glb("a bone scale past the float range", mends);
    EXPECT_EQ(g.nodes[2].scale, (std::vector<double>{1, 1, 1}));
  }
  {
    GlbMends mends;
    const tinygltf::Model g = glb("a zero socket rotation", mends);
    EXPECT_EQ(g.nodes[nodeNamed(g, "Muzzle")].rotation, (std::vector<double>{0, 0, 0, 1}));
  }
}

// The joints and weights of a vertex as the file stores its skin: the four
// bone bytes of its block (255: no bone) and its three weights. Each row is
// a one-mesh model of three such vertices.
TEST(GltfReader, SkinningAsStored) {
  constexpr std::uint8_t NO = 255;
  const double third = 1.0 / 3.0;
  const struct Row {
    const char* what;
    std::array<std::uint8_t, 4> bones;
    std::array<float, 3> weights;
    std::vector<double> joints, expected;
    std::vector<std::pair<Mend, std::uint64_t>> mends;
    bool covered = true;  // false: no block covers the vertices
  } rows[] = {
      {"empty slots take no weight", {2, 1, NO, NO}, {0.375f, 0.125f, 0.25f}, {2, 1, 0, 0}, {0.75, 0.25, 0, 0}, {}},
      {"a fourth bone of no weight names no joint", {3, 1, NO, 2}, {0.5f, 0.25f, 0.25f}, {3, 1, 0, 0},
       {2 * third, third, 0, 0}, {}},
      {"a real bone 0 keeps its weight", {2, 0, NO, NO}, {0.25f, 0.25f, 0.25f}, {2, 0, 0, 0}, {0.5, 0.5, 0, 0}, {}},
      {"the fourth bone takes 1 minus the three", {1, 2, 0, 3}, {0.5f, 0.125f, 0.125f}, {1, 2, 0, 3},
       {0.5, 0.125, 0.125, 0.25}, {}},
      {"an empty fourth slot: the three scaled to 1", {1, 2, 3, NO}, {0.5f, 0.125f, 0.125f}, {1, 2, 3, 0},
       {2 * third, third / 2, third / 2, 0}, {}},
      {"weights over 1", {1, 2, 3, 0}, {1.0f, 0.5f, 0.5f}, {1, 2, 3, 0}, {0.5, 0.25, 0.25, 0},
       {{Mend::weightsNormalized, 3}}},
      {"weights over 1 on empty slots", {1, NO, NO, NO}, {0.5f, 1.0f, 0.5f}, {1, 0, 0, 0}, {1, 0, 0, 0},
       {{Mend::weightsNormalized, 3}}},
      {"all zero: the named bones share, bone 0 among them", {1, 0, NO, 3}, {0, 0, 0}, {1, 0, 0, 3},
       {third, third, 0, third}, {}},
      {"all zero and no bone: the root", {NO, NO, NO, NO}, {0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {}},
      {"weights but no bone: the root", {NO, NO, NO, NO}, {0.5f, 0.25f, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {}},
      {"weights only on empty slots: the named bones share", {NO, 2, NO, NO}, {0.5f, 0, 0.5f}, {0, 2, 0, 0},
       {0, 1, 0, 0}, {}},
      {"no block: the root", {1, 2, NO, NO}, {0.5f, 0.5f, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {}, false},
      {"a bone named twice", {1, 1, NO, NO}, {0.5f, 0.25f, 0.25f}, {1, 0, 0, 0}, {1, 0, 0, 0},
       {{Mend::duplicateBones, 3}}},
      {"a bone past the joints", {9, 1, NO, NO}, {0.5f, 0.5f, 0}, {0, 1, 0, 0}, {0.5, 0.5, 0, 0},
       {{Mend::bonesOutOfRange, 3}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TLod lod = simpleLod(4, 3, 1);
    for (TVertex& v : lod.vertices) std::copy(row.weights.begin(), row.weights.end(), v.weights);
    TWeightBlock block;
    block.count = 3;
    std::copy(row.bones.begin(), row.bones.end(), block.bones);
    if (row.covered) lod.blocks = {block};
    GlbMends mends;
    const tinygltf::Model g = load(glbOf(exampleWithMeshes({lod}), P_ROE, mends));
    mends[Mend::rotationsNormalized] = 0;  // the example's packed keys
    GlbMends expected;
    for (const auto& [field, count] : row.mends) expected[field] = count;
    EXPECT_EQ(mends.warningLine(), expected.warningLine());
    const std::vector<double> j = attribute(g, 0, "JOINTS_0");
    const std::vector<double> w = attribute(g, 0, "WEIGHTS_0");
    ASSERT_EQ(j.size(), 12u);
    ASSERT_EQ(w.size(), 12u);
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t s = 0; s < 4; ++s) {
        EXPECT_EQ(j[4 * i + s], row.joints[s]) << "vertex " << i << " slot " << s;
        EXPECT_NEAR(w[4 * i + s], row.expected[s], 1e-7) << "vertex " << i << " slot " << s;
      }
      EXPECT_NEAR(w[4 * i] + w[4 * i + 1] + w[4 * i + 2] + w[4 * i + 3], 1.0, 1e-7) << "vertex " << i;
    }
  }
}

// The same model gives the same bytes and the same mends, however many
// threads format it.
TEST(GltfReader, SameModelSameBytesOnAnyThreads) {
  std::vector<GltfCase> cases = builderCases();
  for (MendCase& c : mendCases()) cases.push_back({c.name, std::move(c.model), P_ROE});
  for (const GltfCase& c : cases) {
    GlbMends one;
    const std::vector<std::uint8_t> bytes = glbOf(c.model, c.profile, one);
    for (unsigned threads : {1u, 2u, 4u, 16u}) {
      GlbMends mends;
      EXPECT_EQ(glbOf(c.model, c.profile, mends, Options(), threads), bytes) << c.name << ", " << threads << " threads";
      EXPECT_EQ(mends.warningLine(), one.warningLine()) << c.name << ", " << threads << " threads";
    }
  }
}

// Threads that cannot be started: the .glb is formatted on those that can,
// down to the caller's alone, and its bytes and mends are those of one thread.
std::atomic<int> threadsGranted{0};
void refuseThreadsPastGranted() {
  if (threadsGranted.fetch_sub(1) <= 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST(GltfReader, RefusedThreadsGiveTheSameBytes) {
  std::vector<GltfCase> cases = builderCases();
  for (MendCase& c : mendCases()) cases.push_back({c.name, std::move(c.model), P_ROE});
  for (const GltfCase& c : cases) {
    GlbMends one;
    const std::vector<std::uint8_t> bytes = glbOf(c.model, c.profile, one);
    for (int granted : {0, 1, 3}) {
      threadsGranted = granted;
      OrderedPool::beforeThreadStart = refuseThreadsPastGranted;
      GlbMends mends;
      std::vector<std::uint8_t> refused;
      EXPECT_NO_THROW(refused = glbOf(c.model, c.profile, mends, Options(), 16)) << c.name << ", " << granted;
      OrderedPool::beforeThreadStart = nullptr;
      EXPECT_EQ(refused, bytes) << c.name << ", " << granted << " threads granted";
      EXPECT_EQ(mends.warningLine(), one.warningLine()) << c.name << ", " << granted << " threads granted";
    }
  }
}

// The container: header, a JSON chunk padded with blanks and a binary chunk
// padded with zeros, each 4-byte aligned, the lengths adding up.
TEST(GltfReader, ContainerLayout) {
  GlbMends mends;
  const std::vector<std::uint8_t> glb = glbOf(exampleModel(), P_ROE, mends);
  auto u32 = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, glb.data() + at, 4);
    return v;
  };
  // 12 bytes of header and two chunk heads of 8 bytes each; below that the reads at fixed places
  // would leave the vector.
  ASSERT_GE(glb.size(), 28u);
  EXPECT_EQ(std::string(glb.begin(), glb.begin() + 4), "glTF");
  EXPECT_EQ(u32(4), 2u);
  EXPECT_EQ(u32(8), glb.size());
  // The JSON chunk has its length at 12, its type at 16 and its text from 20, so the binary chunk
  // starts at 20 + json.
  const std::uint32_t json = u32(12);
  EXPECT_EQ(json % 4, 0u);
  EXPECT_EQ(std::string(glb.begin() + 16, glb.begin() + 20), "JSON");
  // The last byte is the closing brace when the text already ends on a multiple of 4, else a blank
  // of the padding.
  EXPECT_EQ(glb[20 + json - 1] == ' ' || glb[20 + json - 1] == '}', true);
  const std::size_t bin = 20 + json;
  EXPECT_EQ(u32(bin) % 4, 0u);
  // The length 4 is given because the type ends in a zero byte, at which a plain C string would
  // stop.
  EXPECT_EQ(std::string(glb.begin() + static_cast<std::ptrdiff_t>(bin) + 4,
                        glb.begin() + static_cast<std::ptrdiff_t>(bin) + 8),
            std::string("BIN\0", 4));
  EXPECT_EQ(bin + 8 + u32(bin), glb.size());
}

// An output into memory, of a given size limit, whose write number failAt
// (from 0) throws.
class TestOutput : public GlbOutput {
 public:
  explicit TestOutput(std::uint64_t limit = GLB_SIZE_LIMIT, std::size_t failAt = SIZE_MAX)
      : limit_(limit), failAt_(failAt) {}
  void write(const std::uint8_t* data, std::size_t size) override {
    if (writes++ == failAt_) throw std::runtime_error("full");
    bytes.insert(bytes.end(), data, data + size);
  }
  std::uint64_t sizeLimit() const override { return limit_; }
  std::string name() const override { return "out/x.glb"; }
  std::vector<std::uint8_t> bytes;
  std::size_t writes = 0;

 private:
  std::uint64_t limit_;
  std::size_t failAt_;
};

// The example model as the reader makes it under options (set to its layout).
Model exampleRead(Options& options) { return modelOf(exampleModel(), P_ROE, options); }

// A file whose length would pass its 32-bit length fields is refused before
// a byte is written (here against a limit just below the example's length,
// and at it, where it is written whole).
TEST(GltfReader, AFileLargerThanItsLengthFieldsIsRefusedUnwritten) {
  Options options;
  const Model model = exampleRead(options);
  GlbMends mends;
  const std::vector<std::uint8_t> glb = writeGlb(model, options, RunContext(), mends);
  TestOutput below(glb.size() - 1);
  GlbMends m1;
  try {
    writeGlb(model, options, RunContext(), below, m1);
    ADD_FAILURE() << "written past the limit";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.status(), EXIT_WRITE_FAILED) << stop.where();
    EXPECT_EQ(stop.message(), "Could not write the glTF file: out/x.glb: larger than 4 GiB, the format's limit")
        << stop.where();
  }
  EXPECT_TRUE(below.bytes.empty());
  TestOutput at(glb.size());
  GlbMends m2;
  writeGlb(model, options, RunContext(), at, m2);
  EXPECT_EQ(at.bytes, glb);
  EXPECT_EQ(GlbOutput::GLB_SIZE_LIMIT, 0xFFFFFFFFu);
}

// Meshes that share one long name give a JSON chunk far larger than the file;
// it reaches the output in pieces of about one node or mesh each, never
// whole, and its bytes are those written into memory.
TEST(GltfReader, AJsonChunkOfSharedLongNamesIsWrittenInPieces) {
  TModel shared;
  shared.bones = {bone("root", 0)};
  TMesh mesh;
  mesh.lods = {simpleLod(1, 3, 1), simpleLod(1, 3, 1)};
  shared.meshes.assign(100, mesh);
  shared.meshes[0].name = std::string(65535, 'm');
  shared.version = versionFor(P_ROE);
  Options options;
  options.profile = P_ROE;
  Model model;
  ASSERT_TRUE(readModel(buildLtb(shared, P_ROE), options, model));
  GlbMends whole;
  const std::vector<std::uint8_t> bytes = writeGlb(model, options, RunContext(), whole);
  std::uint32_t json;
  ASSERT_GE(bytes.size(), 20u);
  std::memcpy(&json, bytes.data() + 12, 4);
  EXPECT_GT(json, 400u * 65535u);  // 200 glTF meshes and 200 nodes of the name

  class LargestWrite : public GlbOutput {
   public:
    void write(const std::uint8_t* data, std::size_t size) override {
      largest = std::max(largest, size);
      bytes.insert(bytes.end(), data, data + size);
    }
    std::vector<std::uint8_t> bytes;
    std::size_t largest = 0;
  } out;
  GlbMends mends;
  writeGlb(model, options, RunContext(), out, mends);
  EXPECT_EQ(out.bytes, bytes);
  EXPECT_LT(out.largest, std::size_t{200} << 10);
}

// An output that fails in the middle ends the file there on any number of
// threads: the bytes before the failure as one thread writes them, nothing
// after it, and the failure itself thrown.
TEST(GltfReader, AFailingOutputEndsTheFileInOrderOnAnyThreads) {
  Options options;
  const Model model = exampleRead(options);
  TestOutput counted;
  GlbMends mends;
  writeGlb(model, options, RunContext(), counted, mends);
  ASSERT_GT(counted.writes, 6u);  // the header, the JSON and the binary chunk's header, then the blobs
  for (std::size_t failAt : {std::size_t{3}, counted.writes / 2, counted.writes - 1}) {
    std::vector<std::uint8_t> oneThread;
    for (unsigned threads : {1u, 2u, 4u, 16u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, failing write " + std::to_string(failAt));
      RunContext run;
      run.writerThreads = threads;
      TestOutput out(GlbOutput::GLB_SIZE_LIMIT, failAt);
      GlbMends m;
      EXPECT_THROW(writeGlb(model, options, run, out, m), std::runtime_error);
      EXPECT_EQ(out.writes, failAt + 1);
      if (threads == 1) oneThread = out.bytes;
      EXPECT_EQ(out.bytes, oneThread);
      EXPECT_TRUE(std::equal(out.bytes.begin(), out.bytes.end(), counted.bytes.begin()));
    }
  }
}

}  // namespace
}  // namespace korvex::test
