#include "gltf/glb.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <tuple>

#include "gltf/transforms.h"
#include "model/facts.h"
#include "model/stop.h"
#include "text/byte_strings.h"
#include "text/number_format.h"

namespace korvex {

static_assert(std::endian::native == std::endian::little, "the binary chunk is written as the memory holds it");

namespace {

using Json = nlohmann::json;

// Component types and buffer-view targets of glTF.
constexpr int UNSIGNED_BYTE = 5121;
constexpr int UNSIGNED_SHORT = 5123;
constexpr int UNSIGNED_INT = 5125;
constexpr int FLOAT = 5126;
constexpr int ARRAY_BUFFER = 34962;
constexpr int ELEMENT_ARRAY_BUFFER = 34963;
constexpr int NO_TARGET = 0;

// A normal or rotation this far from length 1 counts as mended when
// normalized; closer ones are rounding.
constexpr double LENGTH_TOLERANCE = 1e-3;

// A JSON number of a value already rounded to f32, or of a double rounded to
// f32 first; a value past f32's range is 0.
Json number(double v) {
  const float f = static_cast<float>(v);
  return std::isfinite(f) ? Json(static_cast<double>(f)) : Json(0.0);
}

Json numbers(const double* v, std::size_t n) {
  Json a = Json::array();
  for (std::size_t i = 0; i < n; ++i) a.push_back(number(v[i]));
  return a;
}

std::string text(std::string_view bytes) { return validUtf8(bytes); }

std::string decimal(std::uint32_t v) {
  char digits[NUMBER_BUFFER];
  return std::string(digits, formatU32(v, digits));
}

// "<mesh name>" for LOD 0, "<mesh name> LOD <n>" for LOD n.
std::string lodName(const Mesh& mesh, std::size_t k) {
  std::string name = text(mesh.name.str());
  if (k > 0) name += " LOD " + decimal(static_cast<std::uint32_t>(k));
  return name;
}

// "name" of "folder/name.ltb".
std::string sceneName(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// Where a blob of the binary chunk is formatted: its own buffer, of the
// size its plan gave; little-endian values as the memory holds them.
class BinarySink {
 public:
  BinarySink(std::uint8_t* at, std::size_t size) : at_(at), end_(at + size) {}

  template <class T>
  void put(T v) {
    room(sizeof v);
    std::memcpy(at_, &v, sizeof v);
    at_ += sizeof v;
  }
  void floats(const float* v, std::size_t n) {
    room(4 * n);
    std::memcpy(at_, v, 4 * n);
    at_ += 4 * n;
  }
  bool full() const { return at_ == end_; }

 private:
  void room(std::size_t n) const {
    if (static_cast<std::size_t>(end_ - at_) < n) throw std::logic_error("a glTF blob is larger than its plan");
  }
  std::uint8_t* at_;
  std::uint8_t* end_;
};

constexpr std::size_t padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

std::string dumped(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A JSON array of many small objects (accessors, buffer views, animations),
// each serialized as it is added: no tree of them all is ever held.
class JsonList {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void push_back(const Json& item) {
    text_ += size_++ == 0 ? '[' : ',';
    text_ += dumped(item);
  }
  std::string text() const { return text_ + ']'; }

 private:
  std::string text_;
  std::size_t size_ = 0;
};

// The joints and weights of one vertex.
struct VertexSkin {
  std::uint16_t joints[4] = {0, 0, 0, 0};
  float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
};

// Writes the document in two passes: the plan walks the model once for the
// JSON (counts, bounds, offsets) and lists the binary chunk's blobs; the
// binary chunk is then written blob after blob, each formatted into a buffer
// of its own (on the writer threads) just before it is written. A blob's
// size is fixed by the plan and checked when it is formatted.
class GlbWriter {
 public:
  GlbWriter(const Model& model, const Options& options, unsigned writerThreads, GlbMends& mends)
      : model_(model), options_(options), writerThreads_(writerThreads), mends_(mends) {}

  void write(GlbOutput& out) {
    planSkeleton();
    planSockets();
    planMeshes();
    planAnimations();
    writeFile(out);
  }

 private:
  // Writes a blob, counting its mends in the GlbMends given.
  using Emit = std::function<void(BinarySink&, GlbMends&)>;
  struct Blob {
    std::size_t size;
    Emit emit;
  };

  static float finite(float v, GlbMends& mends) {
    if (std::isfinite(v)) return v;
    ++mends.nonFinite;
    return 0.0f;
  }
  float finite(float v) { return finite(v, mends_); }

  // A blob of size bytes that emit writes; its offset in the binary chunk.
  std::size_t addBlob(std::size_t size, Emit emit) {
    const std::size_t offset = binarySize_;
    blobs_.push_back({size, std::move(emit)});
    binarySize_ += padded(size);
    return offset;
  }

  int addView(std::size_t offset, std::size_t size, int target) {
    Json v = {{"buffer", 0}, {"byteLength", size}};
    if (offset != 0) v["byteOffset"] = offset;
    if (target != NO_TARGET) v["target"] = target;
    views_.push_back(std::move(v));
    return static_cast<int>(views_.size() - 1);
  }

  // A buffer view of its own blob; its index.
  int addView(std::size_t size, int target, Emit emit) {
    const std::size_t offset = addBlob(size, std::move(emit));
    return addView(offset, size, target);
  }

  int addAccessor(int view, std::size_t byteOffset, int componentType, std::size_t count, const char* type,
                  Json min = nullptr, Json max = nullptr) {
    Json a = {{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}};
    if (byteOffset != 0) a["byteOffset"] = byteOffset;
    if (!min.is_null()) a["min"] = std::move(min);
    if (!max.is_null()) a["max"] = std::move(max);
    accessors_.push_back(std::move(a));
    return static_cast<int>(accessors_.size() - 1);
  }

  // The bone tree the LTA hierarchy writes (rooted at bone 0, in pre-order),
  // as nodes 0 to n-1, the bone numbers being the node numbers.
  void planSkeleton() {
    if (!options_.withBones) return;
    const std::vector<std::size_t> depths = nodeDepths(model_);
    joints_ = depths.size();
    if (joints_ == 0) return;

    std::vector<Trs> bind(joints_);
    std::vector<Matrix4> world(joints_);
    std::vector<bool> fitted(joints_, false);
    auto inverse = std::make_shared<std::vector<Matrix4>>(joints_);
    for (std::size_t i = 0; i < joints_; ++i) {
      Matrix4 m;
      for (int e = 0; e < 16; ++e) m.m[e] = finite(model_.bones[i].matrix[e]);
      TrsFit fit = fitTrs(m, bind[i]);
      if (fit == TrsFit::singular || !invertTrs(bind[i], (*inverse)[i]) || !representable((*inverse)[i])) {
        fit = TrsFit::singular;
        bind[i] = Trs{};
        (*inverse)[i] = Matrix4{};
      }
      if (fit == TrsFit::nearest) ++mends_.matricesFitted;
      if (fit == TrsFit::singular) ++mends_.singularMatrices;
      fitted[i] = fit != TrsFit::exact;
      world[i] = composeTrs(bind[i]);
    }

    // Parents from the depths of the pre-order listing.
    std::vector<std::size_t> parent(joints_, SIZE_MAX);
    std::vector<std::size_t> lastAtDepth;
    std::vector<std::vector<std::size_t>> children(joints_);
    for (std::size_t i = 0; i < joints_; ++i) {
      const std::size_t d = depths[i];
      lastAtDepth.resize(d + 1);
      lastAtDepth[d] = i;
      if (d > 0) {
        parent[i] = lastAtDepth[d - 1];
        children[parent[i]].push_back(i);
      }
    }

    // Pre-order: a parent comes before its children, so its inverse is that
    // of its world as written when theirs are made.
    for (std::size_t i = 0; i < joints_; ++i) {
      Trs local = bind[i];
      // Below a parent stretched unevenly, a turned bone's own transform is
      // no translation, rotation and scale: its nearest one is written, and
      // counted as such unless its matrix was counted already. Its world is
      // then not its matrix; its inverse bind matrix becomes the inverse of
      // the world written, so that the mesh stays as stored in the bind pose.
      if (parent[i] != SIZE_MAX) {
        const Matrix4& parentInverse = (*inverse)[parent[i]];
        const TrsFit fit = fitTrs(multiply(parentInverse, world[i]), local);
        if (fit == TrsFit::nearest && !fitted[i]) ++mends_.matricesFitted;
        if (fit == TrsFit::singular && !fitted[i]) ++mends_.singularMatrices;
        if (fit != TrsFit::exact) {
          Matrix4 localInverse;  // a singular fit is the identity, which inverts
          if (!invertTrs(local, localInverse)) {
            local = Trs{};
            localInverse = Matrix4{};
          }
          const Matrix4 written = multiply(localInverse, parentInverse);
          if (representable(written)) (*inverse)[i] = written;
        }
      }
      Json node = {{"name", text(model_.bones[i].name)},
                   {"translation", numbers(local.translation, 3)},
                   {"rotation", numbers(local.rotation, 4)},
                   {"scale", numbers(local.scale, 3)}};
      if (!children[i].empty()) node["children"] = children[i];
      nodes_.push_back(std::move(node));
    }
    sceneNodes_.push_back(0);

    // The inverse bind matrices, column after column, the last row exact.
    const int view = addView(joints_ * 64, NO_TARGET, [inverse](BinarySink& out, GlbMends&) {
      for (const Matrix4& m : *inverse) {
        for (int c = 0; c < 4; ++c) {
          for (int r = 0; r < 4; ++r) out.put(r == 3 ? (c == 3 ? 1.0f : 0.0f) : static_cast<float>(m.m[4 * r + c]));
        }
      }
    });
    const int ibm = addAccessor(view, 0, FLOAT, joints_, "MAT4");
    Json joints = Json::array();
    for (std::size_t i = 0; i < joints_; ++i) joints.push_back(i);
    skinList_.push_back({{"inverseBindMatrices", ibm}, {"joints", std::move(joints)}, {"skeleton", 0}});
  }

  static bool representable(const Matrix4& m) {
    for (double v : m.m) {
      if (!std::isfinite(static_cast<float>(v))) return false;
    }
    return true;
  }

  // A rotation x, y, z, w as the file stores it, normalized.
  static void rotation(const float* stored, double out[4], GlbMends& mends) {
    for (int i = 0; i < 4; ++i) out[i] = finite(stored[i], mends);
    const double length = normalizeQuaternion(out);
    if (length == 0.0) {
      ++mends.zeroRotations;
    } else if (std::fabs(length - 1.0) > LENGTH_TOLERANCE) {
      ++mends.rotationsNormalized;
    }
  }

  // rotation() as f32; a finite rotation already of length 1 to f32's
  // precision is kept as stored.
  static void unitRotation(const float* stored, float out[4], GlbMends& mends) {
    const double x = stored[0], y = stored[1], z = stored[2], w = stored[3];
    const double squared = x * x + y * y + z * z + w * w;
    if (std::fabs(squared - 1.0) <= 1e-6) {
      std::copy(stored, stored + 4, out);
      return;
    }
    double q[4];
    rotation(stored, q, mends);
    for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(q[c]);
  }

  // Sockets under their parent bone's node; one whose node is no bone of the
  // tree stands in the scene.
  void planSockets() {
    if (!options_.withSockets || !options_.withBones) return;
    for (const Socket& s : model_.sockets) {
      double position[3], rotationXyzw[4], scale[3];
      for (int i = 0; i < 3; ++i) position[i] = finite(s.position[i]);
      for (int i = 0; i < 3; ++i) scale[i] = finite(s.scale[i]);
      rotation(s.rotation, rotationXyzw, mends_);
      const std::size_t index = nodes_.size();
      nodes_.push_back({{"name", text(s.name)},
                        {"translation", numbers(position, 3)},
                        {"rotation", numbers(rotationXyzw, 4)},
                        {"scale", numbers(scale, 3)}});
      if (s.nodeIndex < joints_) {
        nodes_[s.nodeIndex]["children"].push_back(index);
      } else {
        sceneNodes_.push_back(index);
      }
    }
  }

  // The bones of one vertex as glTF joints: the three stored weights (as
  // their magnitudes) with the fourth as 1 minus their sum; a vertex of no
  // weight is shared equally by the bones it names (one bone for the whole
  // LOD: that bone, weight 1; none: bone 0).
  VertexSkin vertexSkin(const Vertex& v, GlbMends& mends) const {
    double w[4];
    bool negative = false;
    for (int s = 0; s < 3; ++s) {
      const float x = finite(v.weights[s], mends);
      negative = negative || x < 0.0f;
      w[s] = std::fabs(static_cast<double>(x));
    }
    float bone[4];
    for (int s = 0; s < 4; ++s) bone[s] = finite(v.boneIndices[s], mends);

    if (w[0] == 0.0 && w[1] == 0.0 && w[2] == 0.0) {
      int named = 0;
      for (int s = 0; s < 4; ++s) named += bone[s] != 0.0f ? 1 : 0;
      for (int s = 0; s < 4; ++s) w[s] = named == 0 ? (s == 0 ? 1.0 : 0.0) : (bone[s] != 0.0f ? 1.0 / named : 0.0);
    } else {
      const double sum = w[0] + w[1] + w[2];
      w[3] = 1.0 - sum;
      if (w[3] < 0.0) {
        if (w[3] < -LENGTH_TOLERANCE) negative = true;
        w[3] = 0.0;
        for (int s = 0; s < 3; ++s) w[s] /= sum;
      }
      if (negative) ++mends.weightsNormalized;
    }

    std::size_t joint[4];
    for (int s = 0; s < 4; ++s) {
      const double b = std::trunc(static_cast<double>(bone[s]));
      if (b >= 0.0 && b < static_cast<double>(joints_)) {
        joint[s] = static_cast<std::size_t>(b);
      } else {
        joint[s] = 0;
        if (w[s] > 0.0) ++mends.bonesOutOfRange;
      }
    }
    bool duplicate = false;
    for (int s = 1; s < 4; ++s) {
      if (w[s] == 0.0) continue;
      for (int t = 0; t < s; ++t) {
        if (w[t] != 0.0 && joint[t] == joint[s]) {
          w[t] += w[s];
          w[s] = 0.0;
          duplicate = true;
          break;
        }
      }
    }
    if (duplicate) ++mends.duplicateBones;

    VertexSkin out;
    // The largest weight takes what rounding leaves, so the four sum to 1.
    int largest = 0;
    for (int s = 1; s < 4; ++s) {
      if (w[s] > w[largest]) largest = s;
    }
    double rest = 1.0;
    for (int s = 0; s < 4; ++s) {
      if (s == largest) continue;
      out.weights[s] = static_cast<float>(w[s]);
      rest -= out.weights[s];
    }
    out.weights[largest] = static_cast<float>(rest);
    for (int s = 0; s < 4; ++s) out.joints[s] = out.weights[s] > 0.0f ? static_cast<std::uint16_t>(joint[s]) : 0;
    return out;
  }

  int material(const MeshLod& lod) {
    if (lod.textureCount == 0) return -1;
    const auto key = std::make_tuple(lod.textures[0], lod.renderStyle, lod.renderPriority);
    auto [it, added] = materialIndex_.try_emplace(key, static_cast<int>(materials_.size()));
    if (added) {
      materials_.push_back({{"name", "texture " + decimal(lod.textures[0])},
                            {"extras", {{"renderStyle", lod.renderStyle}, {"renderPriority", lod.renderPriority}}}});
    }
    return it->second;
  }

  // The glTF mesh of one LOD; -1 when no triangle is left.
  int planLod(const Mesh& mesh, std::size_t k) {
    const MeshLod& lod = mesh.lods[k];
    const std::size_t vertices = lod.vertices.size();
    std::size_t triangles = 0;
    for (std::size_t t = 0; t + 2 < lod.indices.size(); t += 3) {
      if (lod.indices[t] < vertices && lod.indices[t + 1] < vertices && lod.indices[t + 2] < vertices) {
        ++triangles;
      } else {
        ++mends_.trianglesDropped;
      }
    }
    if (triangles == 0) {
      ++mends_.lodsWithoutMesh;
      return -1;
    }
    Json attributes;

    // Positions, with their bounds (non-finite numbers as 0, counted when
    // they are written).
    float low[3], high[3];
    for (std::size_t i = 0; i < vertices; ++i) {
      for (int c = 0; c < 3; ++c) {
        const float x = lod.vertices[i].position[c];
        const float p = std::isfinite(x) ? x : 0.0f;
        low[c] = i == 0 ? p : std::min(low[c], p);
        high[c] = i == 0 ? p : std::max(high[c], p);
      }
    }
    Json min = Json::array(), max = Json::array();
    for (int c = 0; c < 3; ++c) {
      min.push_back(static_cast<double>(low[c]));
      max.push_back(static_cast<double>(high[c]));
    }
    int view = addView(vertices * 12, ARRAY_BUFFER, [&lod](BinarySink& out, GlbMends& m) {
      for (const Vertex& v : lod.vertices) {
        const float p[3] = {finite(v.position[0], m), finite(v.position[1], m), finite(v.position[2], m)};
        out.floats(p, 3);
      }
    });
    attributes["POSITION"] = addAccessor(view, 0, FLOAT, vertices, "VEC3", std::move(min), std::move(max));

    // Normals of length 1.
    view = addView(vertices * 12, ARRAY_BUFFER, [&lod](BinarySink& out, GlbMends& m) {
      for (const Vertex& v : lod.vertices) {
        double n[3];
        for (int c = 0; c < 3; ++c) n[c] = finite(v.normal[c], m);
        double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(length > 0.0) || !std::isfinite(length)) {
          ++m.zeroNormals;
          n[0] = n[1] = 0.0;
          n[2] = length = 1.0;
        } else if (std::fabs(length - 1.0) > LENGTH_TOLERANCE) {
          ++m.normalsNormalized;
        }
        const float unit[3] = {static_cast<float>(n[0] / length), static_cast<float>(n[1] / length),
                               static_cast<float>(n[2] / length)};
        out.floats(unit, 3);
      }
    });
    attributes["NORMAL"] = addAccessor(view, 0, FLOAT, vertices, "VEC3");

    // Texture coordinates as read; a vertex without them has (0, 0).
    view = addView(vertices * 8, ARRAY_BUFFER, [&lod](BinarySink& out, GlbMends& m) {
      for (std::size_t i = 0; i < lod.vertices.size(); ++i) {
        const Uv uv = i < lod.uvs.size() ? lod.uvs[i] : Uv{};
        const float st[2] = {finite(uv.u, m), finite(uv.v, m)};
        out.floats(st, 2);
      }
    });
    attributes["TEXCOORD_0"] = addAccessor(view, 0, FLOAT, vertices, "VEC2");

    if (joints_ > 0) {
      // One blob for the joints' and the weights' views (the first ends
      // 4-byte aligned): each vertex's skin is worked out once for both.
      const bool wide = joints_ > 256;
      const std::size_t jointBytes = vertices * (wide ? 8 : 4);
      const std::size_t offset = addBlob(jointBytes + vertices * 16, [this, &lod, wide](BinarySink& out, GlbMends& m) {
        std::vector<VertexSkin> skins;
        skins.reserve(lod.vertices.size());
        for (const Vertex& v : lod.vertices) {
          const VertexSkin& s = skins.emplace_back(vertexSkin(v, m));
          for (int c = 0; c < 4; ++c) {
            if (wide) {
              out.put(s.joints[c]);
            } else {
              out.put(static_cast<std::uint8_t>(s.joints[c]));
            }
          }
        }
        for (const VertexSkin& s : skins) out.floats(s.weights, 4);
      });
      view = addView(offset, jointBytes, ARRAY_BUFFER);
      attributes["JOINTS_0"] = addAccessor(view, 0, wide ? UNSIGNED_SHORT : UNSIGNED_BYTE, vertices, "VEC4");
      view = addView(offset + jointBytes, vertices * 16, ARRAY_BUFFER);
      attributes["WEIGHTS_0"] = addAccessor(view, 0, FLOAT, vertices, "VEC4");
    }

    // The triangles that are left, u16 while every vertex number fits below
    // the primitive-restart value 65535.
    const bool wide = vertices > 65535;
    view = addView(
        triangles * 3 * (wide ? 4 : 2), ELEMENT_ARRAY_BUFFER, [&lod, vertices, wide](BinarySink& out, GlbMends&) {
          for (std::size_t t = 0; t + 2 < lod.indices.size(); t += 3) {
            if (lod.indices[t] >= vertices || lod.indices[t + 1] >= vertices || lod.indices[t + 2] >= vertices)
              continue;
            for (std::size_t c = 0; c < 3; ++c) {
              if (wide) {
                out.put(std::uint32_t{lod.indices[t + c]});
              } else {
                out.put(lod.indices[t + c]);
              }
            }
          }
        });
    const int indices = addAccessor(view, 0, wide ? UNSIGNED_INT : UNSIGNED_SHORT, triangles * 3, "SCALAR");

    Json primitive = {{"attributes", std::move(attributes)}, {"indices", indices}};
    const int m = material(lod);
    if (m >= 0) primitive["material"] = m;
    meshes_.push_back({{"name", lodName(mesh, k)}, {"primitives", Json::array({std::move(primitive)})}});
    return static_cast<int>(meshes_.size() - 1);
  }

  Json lodNode(const Mesh& mesh, std::size_t k, int meshIndex) {
    Json node = {{"name", lodName(mesh, k)}};
    if (meshIndex >= 0) {
      node["mesh"] = meshIndex;
      if (joints_ > 0) node["skin"] = 0;
    }
    if (k < mesh.lodDistances.size()) node["extras"] = {{"lodDistance", number(finite(mesh.lodDistances[k]))}};
    return node;
  }

  void planMeshes() {
    for (const Mesh& mesh : model_.meshes) {
      const std::size_t lods = writtenLodCount(mesh, options_);
      if (lods == 0) continue;
      const std::size_t first = nodes_.size();
      nodes_.push_back(lodNode(mesh, 0, planLod(mesh, 0)));
      sceneNodes_.push_back(first);
      Json ids = Json::array();
      for (std::size_t k = 1; k < lods; ++k) {
        const int m = planLod(mesh, k);
        if (m < 0) continue;
        ids.push_back(nodes_.size());
        nodes_.push_back(lodNode(mesh, k, m));
      }
      if (!ids.empty()) {
        nodes_[first]["extensions"] = {{"MSFT_lod", {{"ids", std::move(ids)}}}};
        lodsUsed_ = true;
      }
    }
  }

  static float seconds(std::uint32_t milliseconds) {
    return static_cast<float>(static_cast<double>(milliseconds) / 1000.0);
  }

  // One animation per animation with keyframes: the times in seconds, then
  // per bone track a translation and a rotation output, in one buffer view.
  void planAnimations() {
    if (!options_.withAnims || joints_ == 0) return;
    const std::size_t bones = std::min(writtenBoneCount(model_, options_), joints_);
    const std::size_t firstBoneSlot = slotOfBone0(options_.profile);
    for (const Animation& a : model_.animations) {
      if (a.keyframes.empty()) continue;
      auto kept = std::make_shared<std::vector<std::uint32_t>>();
      float last = 0.0f;
      for (std::size_t k = 0; k < a.keyframes.size(); ++k) {
        const float t = seconds(a.keyframes.times[k]);
        if (k == 0 || t > last) {
          kept->push_back(static_cast<std::uint32_t>(k));
          last = t;
        } else {
          ++mends_.keyframesDropped;
        }
      }
      const std::size_t keys = kept->size();

      struct Output {
        std::size_t node;
        bool rotation;
        std::size_t byteOffset;
      };
      auto outputs = std::make_shared<std::vector<Output>>();
      std::size_t size = keys * 4;
      // Bone 0 of a layout whose first slot is the reader's constant pose
      // has no track: it keeps its bind pose.
      for (std::size_t j = firstBoneSlot == 0 ? 1 : 0; j < bones; ++j) {
        const std::size_t slot = j + firstBoneSlot;
        if (slot >= a.tracks.size()) break;
        const TrackKeys track = a.track(slot);
        if (!track.positions.empty()) {
          outputs->push_back({j, false, size});
          size += keys * 12;
        }
        if (!track.rotations.empty()) {
          outputs->push_back({j, true, size});
          size += keys * 16;
        }
      }
      if (outputs->empty()) continue;

      const int view = addView(size, NO_TARGET, [&a, kept, outputs, firstBoneSlot](BinarySink& out, GlbMends& m) {
        for (std::uint32_t k : *kept) out.put(seconds(a.keyframes.times[k]));
        for (const Output& o : *outputs) {
          const TrackKeys track = a.track(o.node + firstBoneSlot);
          for (std::uint32_t k : *kept) {
            const NodeKey key = track.key(k);
            float v[4];
            if (o.rotation) {
              unitRotation(key.rotation, v, m);
              out.floats(v, 4);
            } else {
              for (int c = 0; c < 3; ++c) v[c] = finite(key.position[c], m);
              out.floats(v, 3);
            }
          }
        }
      });
      const int input = addAccessor(view, 0, FLOAT, keys, "SCALAR",
                                    Json::array({static_cast<double>(seconds(a.keyframes.times[kept->front()]))}),
                                    Json::array({static_cast<double>(last)}));
      Json samplers = Json::array(), channels = Json::array();
      for (const Output& o : *outputs) {
        const int output = addAccessor(view, o.byteOffset, FLOAT, keys, o.rotation ? "VEC4" : "VEC3");
        channels.push_back({{"sampler", samplers.size()},
                            {"target", {{"node", o.node}, {"path", o.rotation ? "rotation" : "translation"}}}});
        samplers.push_back({{"input", input}, {"output", output}, {"interpolation", "LINEAR"}});
      }
      Json animation = {{"name", text(a.name)}, {"samplers", std::move(samplers)}, {"channels", std::move(channels)}};
      Json strings = Json::array();
      for (std::size_t k = 0; k < a.keyframes.size(); ++k) {
        if (a.keyframes.values[k].empty()) continue;
        strings.push_back(
            {{"time", static_cast<double>(seconds(a.keyframes.times[k]))}, {"value", text(a.keyframes.values[k])}});
      }
      if (!strings.empty()) animation["extras"] = {{"keyframeStrings", std::move(strings)}};
      animations_.push_back(std::move(animation));
    }
  }

  void writeFile(GlbOutput& out) {
    // The members in name order, as a JSON object of them would hold them.
    Json scene = {{"name", text(sceneName(model_.inputPath))}};
    if (!sceneNodes_.empty()) scene["nodes"] = std::move(sceneNodes_);
    std::vector<std::pair<const char*, std::string>> members;
    const auto list = [&members](const char* key, const JsonList& l) {
      if (!l.empty()) members.emplace_back(key, l.text());
    };
    const auto tree = [&members](const char* key, const Json& j) {
      if (!j.empty()) members.emplace_back(key, dumped(j));
    };
    list("accessors", accessors_);
    list("animations", animations_);
    tree("asset", Json{{"generator", "korvex"}, {"version", "2.0"}});
    list("bufferViews", views_);
    if (binarySize_ != 0) tree("buffers", Json::array({{{"byteLength", binarySize_}}}));
    if (lodsUsed_) tree("extensionsUsed", Json::array({"MSFT_lod"}));
    tree("materials", materials_);
    tree("meshes", meshes_);
    tree("nodes", nodes_);
    tree("scene", Json(0));
    tree("scenes", Json::array({std::move(scene)}));
    tree("skins", skinList_);
    std::string json = "{";
    for (const auto& [key, value] : members) {
      if (json.size() > 1) json += ',';
      json += '"';
      json += key;
      json += "\":";
      json += value;
    }
    json += '}';
    json.resize(padded(json.size()), ' ');
    const std::size_t binChunk = binarySize_ == 0 ? 0 : 8 + binarySize_;
    const std::size_t total = 12 + 8 + json.size() + binChunk;
    // Past the 32-bit length fields the file would be corrupt: refused whole.
    if (total > out.sizeLimit()) throw fileStop(FileStep::WriteGlb, out.name(), GLB_TOO_LARGE);

    std::uint8_t header[20];
    const std::uint32_t words[5] = {0x46546C67, 2, static_cast<std::uint32_t>(total),      // "glTF"
                                    static_cast<std::uint32_t>(json.size()), 0x4E4F534A};  // "JSON"
    std::memcpy(header, words, sizeof header);
    out.write(header, sizeof header);
    out.write(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
    json = std::string();
    if (binChunk != 0) {
      const std::uint32_t chunk[2] = {static_cast<std::uint32_t>(binarySize_), 0x004E4942};  // "BIN\0"
      out.write(reinterpret_cast<const std::uint8_t*>(chunk), sizeof chunk);
      writeBlobs(out);
    }
  }

  // Blob i formatted into a buffer of its padded size.
  std::unique_ptr<std::uint8_t[]> formatBlob(std::size_t i, GlbMends& mends) const {
    const Blob& blob = blobs_[i];
    const std::size_t size = padded(blob.size);
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
    if (size >= 4) std::memset(bytes.get() + size - 4, 0, 4);
    BinarySink sink(bytes.get(), blob.size);
    blob.emit(sink, mends);
    if (!sink.full()) throw std::logic_error("a glTF blob is smaller than its plan");
    return bytes;
  }

  // The blobs in order: one after another, or formatted on writerThreads
  // threads while the blobs before them are written, with at most about
  // WINDOW_BYTES formatted ahead.
  void writeBlobs(GlbOutput& out) {
    const std::size_t n = blobs_.size();
    const std::size_t threads = std::min<std::size_t>(writerThreads_, n);
    if (threads <= 1) {
      for (std::size_t i = 0; i < n; ++i) out.write(formatBlob(i, mends_).get(), padded(blobs_[i].size));
      return;
    }
    constexpr std::size_t WINDOW_BYTES = std::size_t{16} << 20;
    struct Slot {
      std::unique_ptr<std::uint8_t[]> bytes;
      GlbMends mends;
      std::exception_ptr failure;
      bool done = false;
    };
    std::vector<Slot> slots(n);
    std::mutex lock;
    std::condition_variable changed;
    std::size_t next = 0;     // the next blob to format
    std::size_t writing = 0;  // the next blob to write
    std::size_t held = 0;     // bytes formatted or being formatted, not yet written
    bool stop = false;
    auto work = [&] {
      std::unique_lock<std::mutex> l(lock);
      for (;;) {
        changed.wait(l, [&] { return stop || next == n || next == writing || held < WINDOW_BYTES; });
        if (stop || next == n) return;
        const std::size_t i = next++;
        held += padded(blobs_[i].size);
        l.unlock();
        Slot result;
        try {
          result.bytes = formatBlob(i, result.mends);
        } catch (...) {
          result.failure = std::current_exception();
        }
        result.done = true;
        l.lock();
        slots[i] = std::move(result);
        changed.notify_all();
      }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
    std::exception_ptr failure;
    for (std::size_t i = 0; i < n && !failure; ++i) {
      std::unique_lock<std::mutex> l(lock);
      changed.wait(l, [&] { return slots[i].done; });
      Slot slot = std::move(slots[i]);
      l.unlock();
      failure = slot.failure;
      if (failure) break;
      try {
        out.write(slot.bytes.get(), padded(blobs_[i].size));
      } catch (...) {
        failure = std::current_exception();
        break;
      }
      mends_ += slot.mends;
      l.lock();
      held -= padded(blobs_[i].size);
      writing = i + 1;
      changed.notify_all();
    }
    {
      std::lock_guard<std::mutex> l(lock);
      stop = true;
    }
    changed.notify_all();
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
  }

  const Model& model_;
  const Options& options_;
  unsigned writerThreads_;
  GlbMends& mends_;
  std::vector<Blob> blobs_;
  std::size_t binarySize_ = 0;
  std::size_t joints_ = 0;
  Json nodes_ = Json::array();
  Json meshes_ = Json::array();
  Json materials_ = Json::array();
  Json skinList_ = Json::array();
  JsonList animations_;
  JsonList accessors_;
  JsonList views_;
  Json sceneNodes_ = Json::array();
  std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint8_t>, int> materialIndex_;
  bool lodsUsed_ = false;
};

class VectorOutput : public GlbOutput {
 public:
  std::vector<std::uint8_t> bytes;
  void write(const std::uint8_t* data, std::size_t size) override { bytes.insert(bytes.end(), data, data + size); }
};

// ", 3 <plural>" ("1 <singular>"), nothing for 0.
void appendCount(std::string& line, std::uint64_t n, std::string_view singular, std::string_view plural) {
  if (n == 0) return;
  if (!line.empty()) line += ", ";
  char digits[24];
  line.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
  line += ' ';
  line += n == 1 ? singular : plural;
}

}  // namespace

GlbMends& GlbMends::operator+=(const GlbMends& o) {
  trianglesDropped += o.trianglesDropped;
  lodsWithoutMesh += o.lodsWithoutMesh;
  nonFinite += o.nonFinite;
  zeroNormals += o.zeroNormals;
  normalsNormalized += o.normalsNormalized;
  weightsNormalized += o.weightsNormalized;
  duplicateBones += o.duplicateBones;
  bonesOutOfRange += o.bonesOutOfRange;
  matricesFitted += o.matricesFitted;
  singularMatrices += o.singularMatrices;
  keyframesDropped += o.keyframesDropped;
  rotationsNormalized += o.rotationsNormalized;
  zeroRotations += o.zeroRotations;
  return *this;
}

bool GlbMends::any() const { return !mended().empty(); }

std::string GlbMends::mended() const {
  std::string line;
  appendCount(line, trianglesDropped, "triangle past the vertex list left out",
              "triangles past the vertex list left out");
  appendCount(line, lodsWithoutMesh, "LOD with no triangle left without a mesh",
              "LODs with no triangle left without a mesh");
  appendCount(line, nonFinite, "non-finite number written as 0", "non-finite numbers written as 0");
  appendCount(line, zeroNormals, "normal of zero length written as (0, 0, 1)",
              "normals of zero length written as (0, 0, 1)");
  appendCount(line, normalsNormalized, "normal normalized", "normals normalized");
  appendCount(line, weightsNormalized, "vertex's weights normalized", "vertices' weights normalized");
  appendCount(line, duplicateBones, "vertex naming a bone twice given its weights once",
              "vertices naming a bone twice given its weights once");
  appendCount(line, bonesOutOfRange, "bone number past the joints bound to the root joint",
              "bone numbers past the joints bound to the root joint");
  appendCount(line, matricesFitted, "bone matrix written as its nearest translation, rotation and scale",
              "bone matrices written as their nearest translation, rotation and scale");
  appendCount(line, singularMatrices, "singular bone matrix written as the identity",
              "singular bone matrices written as the identity");
  appendCount(line, keyframesDropped, "keyframe whose time does not increase dropped",
              "keyframes whose times do not increase dropped");
  appendCount(line, rotationsNormalized, "rotation normalized", "rotations normalized");
  appendCount(line, zeroRotations, "rotation of zero length written as the identity",
              "rotations of zero length written as the identity");
  return line;
}

std::string GlbMends::warningLine() const {
  const std::string line = mended();
  return line.empty() ? line : "Warning: glTF: " + line + "\n";
}

void writeGlb(const Model& model, const Options& options, const RunContext& run, GlbOutput& out, GlbMends& mends) {
  GlbWriter(model, options, run.writerThreads, mends).write(out);
}

std::vector<std::uint8_t> writeGlb(const Model& model, const Options& options, const RunContext& run,
                                   GlbMends& mends) {
  VectorOutput out;
  writeGlb(model, options, run, out, mends);
  return std::move(out.bytes);
}

}  // namespace korvex
