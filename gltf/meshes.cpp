#include "gltf/meshes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "model/facts.h"

namespace korvex {

namespace {

// The joints and weights of one vertex.
struct VertexSkin {
  std::uint16_t joints[4] = {0, 0, 0, 0};
  float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
};

// Whether slot s of v names a bone (the file's slot holds no 255).
bool names(const Vertex& v, int s) { return (v.emptySlots & (1u << s)) == 0; }

// The weights of the slots that name a bone, as the file stores them: the
// three stored ones as their magnitudes, the fourth 1 minus their sum (none
// when the three are zero), scaled to sum 1. An empty slot takes no weight.
// When no weight is left on a named slot, the named bones share the vertex
// equally (none named: bone 0, weight 1), which is how a LOD of one bone
// binds each vertex to it.
void weightsOf(const Vertex& v, double w[4], GlbMends& mends) {
  bool negative = false;
  for (int s = 0; s < 3; ++s) {
    const float x = finite(v.weights[s], mends);
    negative = negative || x < 0.0f;
    w[s] = std::fabs(static_cast<double>(x));
  }
  const double stored = w[0] + w[1] + w[2];
  w[3] = stored == 0.0 ? 0.0 : std::max(0.0, 1.0 - stored);
  if (1.0 - stored < -LENGTH_TOLERANCE) negative = true;
  // Scaled only when weight is dropped or the three pass 1, so that weights
  // already summing to 1 are written as they are.
  bool scale = stored > 1.0;
  double total = 0.0;
  for (int s = 0; s < 4; ++s) {
    if (!names(v, s) && w[s] != 0.0) {
      w[s] = 0.0;
      scale = true;
    }
    total += w[s];
  }
  if (total == 0.0) {
    int named = 0;
    for (int s = 0; s < 4; ++s) named += names(v, s) ? 1 : 0;
    for (int s = 0; s < 4; ++s) w[s] = named == 0 ? (s == 0 ? 1.0 : 0.0) : (names(v, s) ? 1.0 / named : 0.0);
    return;
  }
  if (scale) {
    for (int s = 0; s < 4; ++s) w[s] /= total;
  }
  if (negative) ++mends[Mend::weightsNormalized];
}

// The bone numbers as joints; one past them is bound to the root joint.
void jointsOf(const float bone[4], const double w[4], std::size_t joints, std::size_t joint[4], GlbMends& mends) {
  for (int s = 0; s < 4; ++s) {
    const double b = std::trunc(static_cast<double>(bone[s]));
    if (b >= 0.0 && b < static_cast<double>(joints)) {
      joint[s] = static_cast<std::size_t>(b);
    } else {
      joint[s] = 0;
      if (w[s] > 0.0) ++mends[Mend::bonesOutOfRange];
    }
  }
}

// A joint named twice takes its weights once, in its first slot.
void mergeDuplicates(const std::size_t joint[4], double w[4], GlbMends& mends) {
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
  if (duplicate) ++mends[Mend::duplicateBones];
}

// The weights as f32, the largest taking what rounding leaves, so that the
// four sum to 1; a joint of no weight is 0.
VertexSkin roundedSkin(const std::size_t joint[4], const double w[4]) {
  VertexSkin out;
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

// The bones of one vertex as glTF joints (one bone for the whole LOD: that
// bone, weight 1).
VertexSkin vertexSkin(const Vertex& v, std::size_t joints, GlbMends& mends) {
  float bone[4];
  double w[4];
  std::size_t joint[4];
  for (int s = 0; s < 4; ++s) bone[s] = finite(v.boneIndices[s], mends);
  weightsOf(v, w, mends);
  jointsOf(bone, w, joints, joint, mends);
  mergeDuplicates(joint, w, mends);
  return roundedSkin(joint, w);
}

bool whole(const MeshLod& lod, std::size_t t) {
  const std::size_t vertices = lod.vertices.size();
  return lod.indices[t] < vertices && lod.indices[t + 1] < vertices && lod.indices[t + 2] < vertices;
}

// The triangles whose vertices are all in the LOD's list; the others are
// counted as left out.
std::size_t wholeTriangles(const MeshLod& lod, GlbMends& mends) {
  std::size_t triangles = 0;
  for (std::size_t t = 0; t + 2 < lod.indices.size(); t += 3) {
    if (whole(lod, t)) {
      ++triangles;
    } else {
      ++mends[Mend::trianglesDropped];
    }
  }
  return triangles;
}

// Positions mirrored into glTF's frame, with their bounds (non-finite
// numbers as 0, counted when they are written).
int addPositions(GlbPlan& plan, const MeshLod& lod) {
  const std::size_t vertices = lod.vertices.size();
  const bool mirror = plan.mirrorX;
  float low[3], high[3];
  for (std::size_t i = 0; i < vertices; ++i) {
    for (int c = 0; c < 3; ++c) {
      const float x = lod.vertices[i].position[c];
      const float p = mirroredX(std::isfinite(x) ? x : 0.0f, mirror && c == 0);
      low[c] = i == 0 ? p : std::min(low[c], p);
      high[c] = i == 0 ? p : std::max(high[c], p);
    }
  }
  Tree min = array(), max = array();
  for (int c = 0; c < 3; ++c) {
    min.push_back(static_cast<double>(low[c]));
    max.push_back(static_cast<double>(high[c]));
  }
  const int view = plan.addView(vertices * 12, ARRAY_BUFFER, [&lod, mirror](BinarySink& out, GlbMends& m) {
    for (const Vertex& v : lod.vertices) {
      float p[3] = {finite(v.position[0], m), finite(v.position[1], m), finite(v.position[2], m)};
      mirrorVector(p, mirror);
      out.floats(p, 3);
    }
  });
  return plan.addAccessor(view, 0, FLOAT, vertices, "VEC3", std::move(min), std::move(max));
}

// Normals of length 1, mirrored as the positions are.
int addNormals(GlbPlan& plan, const MeshLod& lod) {
  const bool mirror = plan.mirrorX;
  const int view = plan.addView(lod.vertices.size() * 12, ARRAY_BUFFER, [&lod, mirror](BinarySink& out, GlbMends& m) {
    for (const Vertex& v : lod.vertices) {
      double n[3];
      for (int c = 0; c < 3; ++c) n[c] = finite(v.normal[c], m);
      double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (!(length > 0.0) || !std::isfinite(length)) {
        ++m[Mend::zeroNormals];
        n[0] = n[1] = 0.0;
        n[2] = length = 1.0;
      } else if (std::fabs(length - 1.0) > LENGTH_TOLERANCE) {
        ++m[Mend::normalsNormalized];
      }
      float unit[3] = {static_cast<float>(n[0] / length), static_cast<float>(n[1] / length),
                       static_cast<float>(n[2] / length)};
      mirrorVector(unit, mirror);
      out.floats(unit, 3);
    }
  });
  return plan.addAccessor(view, 0, FLOAT, lod.vertices.size(), "VEC3");
}

// Texture coordinates as read; a vertex without them has (0, 0).
int addTexcoords(GlbPlan& plan, const MeshLod& lod) {
  const int view = plan.addView(lod.vertices.size() * 8, ARRAY_BUFFER, [&lod](BinarySink& out, GlbMends& m) {
    for (std::size_t i = 0; i < lod.vertices.size(); ++i) {
      const Uv uv = i < lod.uvs.size() ? lod.uvs[i] : Uv{};
      const float st[2] = {finite(uv.u, m), finite(uv.v, m)};
      out.floats(st, 2);
    }
  });
  return plan.addAccessor(view, 0, FLOAT, lod.vertices.size(), "VEC2");
}

// One blob for the joints' and the weights' views (the first ends 4-byte
// aligned): each vertex's skin is worked out once for both.
void addSkinAttributes(GlbPlan& plan, const MeshLod& lod, Tree& attributes) {
  const std::size_t vertices = lod.vertices.size();
  const std::size_t joints = plan.joints;
  const bool wide = joints > 256;
  const std::size_t jointBytes = vertices * (wide ? 8 : 4);
  const auto emit = [&lod, joints, wide](BinarySink& out, GlbMends& m) {
    std::vector<VertexSkin> skins;
    skins.reserve(lod.vertices.size());
    for (const Vertex& v : lod.vertices) {
      const VertexSkin& s = skins.emplace_back(vertexSkin(v, joints, m));
      for (int c = 0; c < 4; ++c) {
        if (wide) {
          out.put(s.joints[c]);
        } else {
          out.put(static_cast<std::uint8_t>(s.joints[c]));
        }
      }
    }
    for (const VertexSkin& s : skins) out.floats(s.weights, 4);
  };
  const std::size_t offset = plan.addBlob(jointBytes + vertices * 16, emit);
  int view = plan.addView(offset, jointBytes, ARRAY_BUFFER);
  attributes["JOINTS_0"] = plan.addAccessor(view, 0, wide ? UNSIGNED_SHORT : UNSIGNED_BYTE, vertices, "VEC4");
  view = plan.addView(offset + jointBytes, vertices * 16, ARRAY_BUFFER);
  attributes["WEIGHTS_0"] = plan.addAccessor(view, 0, FLOAT, vertices, "VEC4");
}

// The triangles that are left, u16 while every vertex number fits below the
// primitive-restart value 65535. The mirror turns each triangle's winding, so
// it is written a c b, its front still outwards.
int addIndices(GlbPlan& plan, const MeshLod& lod, std::size_t triangles) {
  const bool wide = lod.vertices.size() > 65535;
  const std::size_t second = plan.mirrorX ? 2 : 1;  // the corner written second; 3 - second third
  const int view = plan.addView(
      triangles * 3 * (wide ? 4 : 2), ELEMENT_ARRAY_BUFFER, [&lod, wide, second](BinarySink& out, GlbMends&) {
        for (std::size_t t = 0; t + 2 < lod.indices.size(); t += 3) {
          if (!whole(lod, t)) continue;
          for (std::size_t c : {std::size_t{0}, second, 3 - second}) {
            if (wide) {
              out.put(std::uint32_t{lod.indices[t + c]});
            } else {
              out.put(lod.indices[t + c]);
            }
          }
        }
      });
  return plan.addAccessor(view, 0, wide ? UNSIGNED_INT : UNSIGNED_SHORT, triangles * 3, "SCALAR");
}

// The base colours of the materials, by texture index (the palette repeats
// past its end), and of a LOD without a texture: the parts of a model told
// apart without their textures.
constexpr double PALETTE[][3] = {{0.80, 0.80, 0.80}, {0.80, 0.22, 0.18}, {0.20, 0.45, 0.85}, {0.25, 0.65, 0.25},
                                 {0.90, 0.65, 0.15}, {0.55, 0.30, 0.75}, {0.15, 0.70, 0.70}, {0.85, 0.40, 0.60}};
constexpr double UNTEXTURED[3] = {0.35, 0.35, 0.35};

// The material's name: "texture N" ("no texture"), then " style S" and
// " priority P" where they are not 0; no two materials share one.
std::string materialName(const MeshLod& lod) {
  std::string name = lod.textureCount == 0 ? "no texture" : "texture " + decimal(lod.textures[0]);
  if (lod.renderStyle != 0) name += " style " + decimal(lod.renderStyle);
  if (lod.renderPriority != 0) name += " priority " + decimal(lod.renderPriority);
  return name;
}

// One material per texture (or none), render style and priority: matte, of
// the texture's colour.
class Materials {
 public:
  // The material of lod's first texture.
  int of(GlbPlan& plan, const MeshLod& lod) {
    const bool textured = lod.textureCount > 0;
    const auto key = std::make_tuple(textured, textured ? lod.textures[0] : 0, lod.renderStyle, lod.renderPriority);
    auto [it, added] = index_.try_emplace(key, static_cast<int>(plan.materials.size()));
    if (!added) return it->second;
    const double* rgb = textured ? PALETTE[lod.textures[0] % std::size(PALETTE)] : UNTEXTURED;
    Tree colour = numbers(rgb, 3);
    colour.push_back(1.0);
    Tree extras = object({{"renderStyle", lod.renderStyle}, {"renderPriority", lod.renderPriority}});
    if (textured) extras["textureIndex"] = lod.textures[0];
    Tree pbr = object({{"baseColorFactor", std::move(colour)}, {"metallicFactor", 0}, {"roughnessFactor", 1}});
    plan.materials.push_back(
        object({{"name", materialName(lod)}, {"pbrMetallicRoughness", std::move(pbr)}, {"extras", std::move(extras)}}));
    return it->second;
  }

 private:
  std::map<std::tuple<bool, std::uint32_t, std::uint32_t, std::uint8_t>, int> index_;
};

// The LTA's texture indices of a LOD: past the four stored, all bits set.
Tree textureIndices(const MeshLod& lod) {
  Tree indices = array();
  for (std::uint32_t t = 0; t < lod.textureCount; ++t) indices.push_back(t < 4 ? lod.textures[t] : 0xFFFFFFFFu);
  return indices;
}

// The glTF mesh of one LOD; -1 when no triangle is left.
int planLod(GlbPlan& plan, Materials& materials, const Mesh& mesh, std::size_t place, std::size_t k,
            GlbMends& mends) {
  const MeshLod& lod = mesh.lods[k];
  const std::size_t triangles = wholeTriangles(lod, mends);
  if (triangles == 0) {
    ++mends[Mend::lodsWithoutMesh];
    return -1;
  }
  Tree attributes = Json::object();
  attributes["POSITION"] = addPositions(plan, lod);
  attributes["NORMAL"] = addNormals(plan, lod);
  attributes["TEXCOORD_0"] = addTexcoords(plan, lod);
  if (plan.joints > 0) addSkinAttributes(plan, lod, attributes);
  Tree primitive = object({{"attributes", std::move(attributes)},
                           {"indices", addIndices(plan, lod, triangles)},
                           {"material", materials.of(plan, lod)}});
  Tree primitives = array();
  primitives.push_back(std::move(primitive));
  Tree body = object({{"primitives", std::move(primitives)},
                      {"extras", object({{"textureIndices", textureIndices(lod)}})}});
  plan.meshes.push_back({std::move(body), mesh.name.str(), k, NameKind::mesh, place});
  return static_cast<int>(plan.meshes.size() - 1);
}

// The node of LOD k, named "<mesh name>" for LOD 0, "<mesh name> LOD <k>" past it.
NamedJson lodNode(const GlbPlan& plan, const Mesh& mesh, std::size_t place, std::size_t k, int meshIndex,
                  GlbMends& mends) {
  Tree node = Json::object();
  if (meshIndex >= 0) {
    node["mesh"] = meshIndex;
    if (plan.joints > 0) node["skin"] = 0;
  }
  if (k < mesh.lodDistances.size()) {
    node.set("extras", object({{"lodDistance", number(finite(mesh.lodDistances[k], mends))}}));
  }
  return {std::move(node), mesh.name.str(), k, NameKind::mesh, place};
}

}  // namespace

void planMeshes(const Model& model, const Options& options, GlbPlan& plan, GlbMends& mends) {
  Materials materials;
  for (std::size_t place = 0; place < model.meshes.size(); ++place) {
    const Mesh& mesh = model.meshes[place];
    const std::size_t lods = writtenLodCount(mesh, options);
    if (lods == 0) continue;
    const std::size_t first = plan.nodes.size();
    plan.nodes.push_back(lodNode(plan, mesh, place, 0, planLod(plan, materials, mesh, place, 0, mends), mends));
    plan.sceneNodes.push_back(first);
    Tree ids = array();
    for (std::size_t k = 1; k < lods; ++k) {
      const int m = planLod(plan, materials, mesh, place, k, mends);
      if (m < 0) continue;
      ids.push_back(plan.nodes.size());
      plan.nodes.push_back(lodNode(plan, mesh, place, k, m, mends));
    }
    if (!ids.empty()) {
      plan.nodes[first].body.set("extensions", object({{"MSFT_lod", object({{"ids", std::move(ids)}})}}));
      plan.lodsUsed = true;
    }
  }
}

}  // namespace korvex
