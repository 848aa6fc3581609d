// Packing on a base file: the structure of the edited model is checked
// against the base's first (the first difference stops), then each section's
// values are compared with the base model's as the LTA prints them, and
// those that print otherwise are written over the base's bytes at the places
// the reader recorded.
#include "pack/on_base.h"

#include <algorithm>

#include "model/facts.h"
#include "model/ltb_format.h"
#include "model/weight_line.h"
#include "pack/base_animations.h"
#include "pack/base_patches.h"
#include "pack/child_models.h"
#include "text/byte_strings.h"
#include "text/number_format.h"

namespace korvex {

namespace {

// The sections the reader reached under options: each one switched off ends
// the reading.
struct Reached {
  bool bones, weightSets, childModels, animations, sockets;
  explicit Reached(const Options& o)
      : bones(o.withBones),
        weightSets(bones && o.withWeightSets),
        childModels(weightSets && o.withChildModels),
        animations(childModels && o.withAnims),
        sockets(animations && o.withSockets) {}
};

void checkStructure(const Model& base, const Model& edited, const Options& options) {
  const PackRecord header;
  checkSameCount(edited.meshes.size(), base.meshes.size(), header, "meshes");
  for (std::size_t m = 0; m < base.meshes.size(); ++m) {
    const Mesh& b = base.meshes[m];
    const Mesh& e = edited.meshes[m];
    const PackRecord record{PackSection::Mesh, m, e.name};
    checkSameCount(e.lods.size(), writtenLodCount(b, options), record, "LODs");
    for (std::size_t k = 0; k < e.lods.size(); ++k) {
      PackRecord at = record;
      at.lod = k;
      checkSameCount(e.lods[k].vertices.size(), b.lods[k].vertices.size(), at, "vertices");
      checkSameCount(e.lods[k].indices.size(), b.lods[k].indices.size(), at, "triangle corners");
    }
  }
  const Reached reached(options);
  if (reached.bones) {
    checkSameCount(writtenBoneCount(edited, options), writtenBoneCount(base, options), header, "bones");
    const std::vector<std::size_t> b = nodeDepths(base);
    const std::vector<std::size_t> e = nodeDepths(edited);
    for (std::size_t i = 0; i < std::max(b.size(), e.size()); ++i) {
      if (i >= b.size() || i >= e.size() || b[i] != e[i]) {
        const std::size_t bone = std::min(i, edited.bones.size() - 1);
        stopOnBase({PackSection::Bone, bone, edited.bones[bone].name},
                   "its place in the bone tree differs from the base's");
      }
    }
  }
  if (reached.weightSets) {
    checkSameCount(edited.weightSets.size(), base.weightSets.size(), header, "weight sets");
    for (std::size_t s = 0; s < base.weightSets.size(); ++s) {
      checkSameCount(edited.weightSets.weights(s).size(), base.weightSets.weights(s).size(),
                     {PackSection::WeightSet, s, edited.weightSets.name(s)}, "weights");
    }
  }
  if (reached.childModels) checkSameCount(edited.childModels.size(), base.childModels.size(), header, "child models");
  if (reached.animations) {
    checkSameCount(edited.animations.size(), base.animations.size(), header, "animations");
    for (std::size_t i = 0; i < base.animations.size(); ++i) {
      checkSameCount(edited.animations[i].keyframes.size(), base.animations[i].keyframes.size(),
                     {PackSection::Animation, i, edited.animations[i].name}, "keyframes");
    }
  }
  if (reached.sockets) checkSameCount(edited.sockets.size(), base.sockets.size(), header, "sockets");
}

// The LTA's weight line of weights w and bones b, as text.
std::string lineText(const float* w, const float* b) {
  const WeightLine line = weightLineOf(w, b);
  if (line.wholeToBone0) return "whole to bone 0";
  std::string text;
  for (std::size_t i = 0; i < line.count; ++i) {
    text += signedText(writtenBoneNumber(line.bones[i]));
    text += ' ';
    text += printedFloat(line.weights[i]);
    text += ' ';
  }
  return text;
}

bool noWeight(const float* w) { return w[0] == 0.0f && w[1] == 0.0f && w[2] == 0.0f; }

// The weights that give bones b the line of the edited vertex e: each of the
// line's entries in the next slot of its bone, the other slots 0. False when
// none do.
bool weightsFor(const Vertex& e, const float* b, float* w) {
  const WeightLine line = weightLineOf(e);
  w[0] = w[1] = w[2] = 0.0f;
  if (line.wholeToBone0) return false;
  std::size_t s = 0;
  for (std::size_t i = 0; i < line.count; ++i, ++s) {
    while (s < 3 && !(b[s] != 0.0f && writtenBoneNumber(b[s]) == writtenBoneNumber(line.bones[i]))) ++s;
    if (s == 3) return false;
    w[s] = line.weights[i];
  }
  return !noWeight(w) && lineText(w, b) == lineText(e.weights, e.boneIndices);
}

// Where a LOD's fields lie in the base: its header, and from its type words
// the layout of its records, indices and bone data.
struct LodBytes {
  std::size_t header = 0;
  std::size_t vertices = 0;
  std::size_t recordBytes = 0;
  bool weights = false;  // the records hold 3 weights after the position
  bool uvs = false;      // the records end in u, v
  std::size_t indices = 0;
  std::size_t boneData = 0;  // the weight-block count, or the ignored byte before the one bone
  bool blocks = false;       // weight blocks follow the indices
};

LodBytes lodBytes(const BasePatches& patches, const LtbPlaces::Lod& place, std::uint16_t profile) {
  const std::uint32_t first = patches.u32At(place.geometry);
  const VertexLayout layout =
      layoutFor(meshTypeOf(first, patches.u32At(place.geometry + 4), profile), first, place.lodKind, profile);
  LodBytes b;
  b.header = place.header;
  b.vertices = place.geometry + 8 + lodHeaderTail(place.lodKind);
  b.recordBytes = recordBytes(layout);
  b.weights = layout.includeWeights;
  b.uvs = layout.includeUVs;
  b.indices = b.vertices + std::size_t{place.vertexCount} * b.recordBytes;
  b.boneData = b.indices + std::size_t{place.indexCount} * 2;
  b.blocks = layout.includePostData;
  return b;
}

// The weight lines of one LOD over its base: the bones come from its weight
// blocks (or its one bone byte), the weights from its records, and a record
// of no weight takes the weights of the vertex before it.
class LodWeights {
 public:
  LodWeights(BasePatches& patches, const LodBytes& place, const MeshLod& base, const MeshLod& edited,
             const PackRecord& record)
      : patches_(patches), place_(place), base_(base), edited_(edited), record_(record) {
    bones_.reserve(base.vertices.size());
    for (const Vertex& v : base.vertices) bones_.push_back({v.boneIndices[0], v.boneIndices[1], v.boneIndices[2]});
  }

  void patch() {
    std::vector<std::size_t> owner = owners();
    for (std::size_t i = 0; i < edited_.vertices.size(); ++i) {
      if (holdable(i)) continue;
      if (owner[i] == NONE) unholdable(i);
      rebind(i, owner);
    }
    std::array<float, 3> previous = {0.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < edited_.vertices.size(); ++i) {
      const Vertex& e = edited_.vertices[i];
      const std::array<float, 3> kept = keptWeights(i, previous);
      const std::string want = lineText(e.weights, e.boneIndices);
      if (lineText(kept.data(), bones_[i].data()) == want) {
        previous = kept;
        continue;
      }
      std::array<float, 3> w;
      if (!place_.weights || !weightsFor(e, bones_[i].data(), w.data())) unholdable(i);
      patches_.changedFloats(weightsAt(i), w.data(), kept.data(), 3);
      previous = w;
    }
  }

 private:
  static constexpr std::size_t NONE = SIZE_MAX;
  static constexpr std::size_t ONE_BONE = SIZE_MAX - 1;

  std::size_t weightsAt(std::size_t i) const { return place_.vertices + i * place_.recordBytes + 12; }

  // The weights the reader gives vertex i when its record is kept.
  std::array<float, 3> keptWeights(std::size_t i, const std::array<float, 3>& previous) const {
    if (!place_.weights) return {0.0f, 0.0f, 0.0f};
    const std::array<float, 3> w = {patches_.f32At(weightsAt(i)), patches_.f32At(weightsAt(i) + 4),
                                    patches_.f32At(weightsAt(i) + 8)};
    return noWeight(w.data()) && i >= 1 ? previous : w;
  }

  // Whether some record gives vertex i its line with the bones it has.
  bool holdable(std::size_t i) const {
    const Vertex& e = edited_.vertices[i];
    const std::string want = lineText(e.weights, e.boneIndices);
    const float none[3] = {0.0f, 0.0f, 0.0f};
    if (lineText(none, bones_[i].data()) == want || lineText(base_.vertices[i].weights, bones_[i].data()) == want) {
      return true;
    }
    float w[3];
    return place_.weights && weightsFor(e, bones_[i].data(), w);
  }

  // Which block gives each vertex its bones (the last that covers it), or
  // ONE_BONE for a LOD of one bone byte.
  std::vector<std::size_t> owners() const {
    const std::size_t n = edited_.vertices.size();
    std::vector<std::size_t> owner(n, place_.blocks ? NONE : ONE_BONE);
    if (!place_.blocks) return owner;
    const std::uint32_t count = patches_.u32At(place_.boneData);
    for (std::uint32_t b = 0; b < count; ++b) {
      const std::size_t at = blockAt(b);
      const std::int64_t start = static_cast<std::int16_t>(patches_.u16At(at));
      const std::int64_t length = static_cast<std::int16_t>(patches_.u16At(at + 2));
      const std::int64_t first = std::max<std::int64_t>(start, 0);
      const std::int64_t last = std::min<std::int64_t>(start + length, static_cast<std::int64_t>(n));
      for (std::int64_t v = first; v < last; ++v) owner[static_cast<std::size_t>(v)] = b;
    }
    return owner;
  }

  std::size_t blockAt(std::uint32_t b) const { return place_.boneData + 4 + 12 * std::size_t{b}; }

  // Gives the owner of vertex i the bones that the edited lines of all the
  // vertices it owns name: each line's entries in order in the slots its
  // stored weights fill (the slots of its bones where it stores none); a slot
  // no line names keeps its bone.
  void rebind(std::size_t i, const std::vector<std::size_t>& owner) {
    const bool oneBone = owner[i] == ONE_BONE;
    std::array<float, 3> bones = bones_[i];
    bool named[3] = {false, false, false};
    for (std::size_t v = 0; v < owner.size(); ++v) {
      if (owner[v] != owner[i]) continue;
      const WeightLine line = weightLineOf(edited_.vertices[v]);
      const float* w = base_.vertices[v].weights;
      const bool stored = place_.weights && !noWeight(w);
      std::size_t s = 0;
      for (std::size_t k = 0; k < line.count; ++k, ++s) {
        while (s < 3 && !(stored ? w[s] != 0.0f : bones_[v][s] != 0.0f)) ++s;
        const std::int16_t b = writtenBoneNumber(line.bones[k]);
        if (s == 3 || b < 1 || b > (oneBone ? 255 : 254) || (oneBone && s > 0)) unholdable(v);
        if (named[s] && bones[s] != static_cast<float>(b)) unholdable(v);
        named[s] = true;
        bones[s] = static_cast<float>(b);
      }
    }
    if (oneBone) {
      patches_.u8(place_.boneData + 1, static_cast<std::uint8_t>(bones[0]));
    } else {
      for (std::size_t s = 0; s < 3; ++s) {
        patches_.u8(blockAt(static_cast<std::uint32_t>(owner[i])) + 4 + s,
                    bones[s] == 0.0f ? NO_BONE : static_cast<std::uint8_t>(bones[s]));
      }
    }
    for (std::size_t v = 0; v < owner.size(); ++v) {
      if (owner[v] == owner[i]) bones_[v] = bones;
    }
  }

  [[noreturn]] void unholdable(std::size_t i) const {
    PackRecord at = record_;
    at.item = i;
    const Vertex& e = edited_.vertices[i];
    stopOnBase(at, "its weight line ( " + lineText(e.weights, e.boneIndices) +
                       ") is one that the base's weights and bones cannot give");
  }

  BasePatches& patches_;
  const LodBytes& place_;
  const MeshLod& base_;
  const MeshLod& edited_;
  const PackRecord& record_;
  std::vector<std::array<float, 3>> bones_;  // each vertex's bones in the result
};

void patchLod(BasePatches& patches, const LodBytes& place, const MeshLod& base, const MeshLod& edited,
              const PackRecord& record, const Options& options) {
  checkCount(edited.textureCount, MAX_TEXTURE_COUNT, record, "the texture count");
  if (edited.textureCount != base.textureCount) patches.u32(place.header, edited.textureCount);
  for (std::uint32_t t = 0; t < std::min<std::uint32_t>(edited.textureCount, 4); ++t) {
    if (edited.textures[t] != base.textures[t]) patches.u32(place.header + 4 + 4 * t, edited.textures[t]);
  }
  if (edited.renderStyle != base.renderStyle) patches.u32(place.header + 20, edited.renderStyle);
  if (edited.renderPriority != base.renderPriority) patches.u8(place.header + 24, edited.renderPriority);

  std::vector<bool> named(edited.vertices.size(), false);
  for (std::uint16_t j : edited.indices) {
    if (j < named.size()) named[j] = true;
  }
  const bool uvsPrinted = (options.profile & GAME_CARMS) == 0;
  for (std::size_t i = 0; i < edited.vertices.size(); ++i) {
    const std::size_t at = place.vertices + i * place.recordBytes;
    const Vertex& e = edited.vertices[i];
    const Vertex& b = base.vertices[i];
    patches.changedFloats(at, e.position, b.position, 3);
    patches.changedFloats(at + (place.weights ? 24 : 12), e.normal, b.normal, 3);
    if (!uvsPrinted || !named[i]) continue;
    const Uv eu = i < edited.uvs.size() ? edited.uvs[i] : Uv{};
    const Uv bu = i < base.uvs.size() ? base.uvs[i] : Uv{};
    if (samePrint(eu.u, bu.u) && samePrint(eu.v, bu.v)) continue;
    if (!place.uvs) {
      PackRecord r = record;
      r.item = i;
      stopOnBase(r, "its texture coordinates differ, and the base's layout of this LOD holds none");
    }
    const float ev[2] = {eu.u, eu.v};
    const float bv[2] = {bu.u, bu.v};
    patches.changedFloats(at + place.recordBytes - 8, ev, bv, 2);
  }
  for (std::size_t k = 0; k < edited.indices.size(); ++k) {
    if (edited.indices[k] != base.indices[k]) patches.u16(place.indices + 2 * k, edited.indices[k]);
  }
  LodWeights(patches, place, base, edited, record).patch();
}

void patchMeshes(BasePatches& patches, const Model& base, const LtbPlaces& places, const Model& edited,
                 const Options& options) {
  std::string held;  // the name the reader holds after the mesh records so far
  for (std::size_t m = 0; m < edited.meshes.size(); ++m) {
    const Mesh& e = edited.meshes[m];
    const Mesh& b = base.meshes[m];
    const LtbPlaces::Mesh& place = checkedAt(places.meshes, m);
    const PackRecord record{PackSection::Mesh, m, e.name};
    // A record of no name gives the mesh the name held before it.
    const std::string kept = patches.u16At(place.name) > 0 ? b.name.str() : held;
    if (e.name.str() != kept) {
      checkNameLength(e.name, record, "name");
      if (e.name.empty()) {
        stopOnBase(record, "it has no name, and a mesh of no name in the file takes the name of the mesh before it");
      }
      patches.name(place.name, e.name);
    }
    held = e.name.str();
    for (std::size_t k = 0; k < e.lods.size(); ++k) {
      const float distance = checkedAt(e.lodDistances, k);
      if (!samePrint(distance, checkedAt(b.lodDistances, k))) patches.f32(place.lodDistances + 4 * k, distance);
      PackRecord at = record;
      at.lod = k;
      patchLod(patches, lodBytes(patches, checkedAt(place.lods, k), options.profile), b.lods[k], e.lods[k], at,
               options);
    }
  }
}

void patchBones(BasePatches& patches, const Model& base, const LtbPlaces& places, const Model& edited,
                const Options& options) {
  const std::size_t inTree = nodeDepths(base).size();
  for (std::size_t i = 0; i < writtenBoneCount(edited, options); ++i) {
    const Bone& e = edited.bones[i];
    const Bone& b = base.bones[i];
    const std::size_t at = checkedAt(places.bones, i);
    if (e.name != b.name) {
      checkNameLength(e.name, {PackSection::Bone, i, e.name}, "name");
      patches.name(at, e.name);
    }
    if (i < inTree) patches.changedFloats(patches.afterName(at) + 3, e.matrix, b.matrix, 16);
  }
}

void patchWeightSets(BasePatches& patches, const Model& base, const LtbPlaces& places, const Model& edited) {
  for (std::size_t s = 0; s < edited.weightSets.size(); ++s) {
    const std::size_t at = checkedAt(places.weightSets, s);
    const std::string_view name = edited.weightSets.name(s);
    if (name != upToZero(base.weightSets.name(s))) {
      checkNameLength(name, {PackSection::WeightSet, s, name}, "name");
      patches.name(at, name);
    }
    const std::span<const float> e = edited.weightSets.weights(s);
    patches.changedFloats(patches.afterName(at) + 4, e.data(), base.weightSets.weights(s).data(), e.size());
  }
}

// The child model's name as the LTA writes it: its last byte "a".
std::string printedChildName(std::string_view name) {
  std::string out(name);
  if (!out.empty()) out.back() = 'a';
  return out;
}

void patchChildModels(BasePatches& patches, const Model& base, const LtbPlaces& places, const Model& edited) {
  for (std::size_t i = 0; i < edited.childModels.size(); ++i) {
    const std::string_view name = edited.childModels[i];
    if (printedChildName(name) == printedChildName(base.childModels[i])) continue;
    checkNameLength(name, {PackSection::ChildModel, i, name}, "file name");
    patches.name(checkedAt(places.childModels, i), childModelFileName(name));
  }
}

void patchSockets(BasePatches& patches, const Model& base, const LtbPlaces& places, const Model& edited) {
  for (std::size_t i = 0; i < edited.sockets.size(); ++i) {
    const Socket& e = edited.sockets[i];
    const Socket& b = base.sockets[i];
    const std::size_t at = checkedAt(places.sockets, i);
    if (edited.socketParent(e) != base.socketParent(b)) patches.u32(at, e.nodeIndex);
    if (e.name != b.name) {
      checkNameLength(e.name, {PackSection::Socket, i, e.name}, "name");
      patches.name(at + 4, e.name);
    }
    const std::size_t values = patches.afterName(at + 4);
    patches.changedFloats(values, e.position, b.position, 3);
    patches.changedFloats(values + 12, e.rotation, b.rotation, 4);
    patches.changedFloats(values + 28, e.scale, b.scale, 3);
  }
}

}  // namespace

std::vector<std::uint8_t> packOnBase(std::span<const std::uint8_t> base, const Model& baseModel,
                                     const LtbPlaces& places, const Model& edited, const Options& options,
                                     std::vector<std::string>& warnings) {
  checkStructure(baseModel, edited, options);
  BasePatches patches(base);
  if (edited.commandString != baseModel.commandString) {
    checkNameLength(edited.commandString, {}, "command string");
    patches.name(places.commandString, edited.commandString);
  }
  if (!samePrint(edited.globalRadius, baseModel.globalRadius)) patches.f32(places.globalRadius, edited.globalRadius);
  patchMeshes(patches, baseModel, places, edited, options);
  const Reached reached(options);
  if (reached.bones) patchBones(patches, baseModel, places, edited, options);
  if (reached.weightSets) patchWeightSets(patches, baseModel, places, edited);
  if (reached.childModels) patchChildModels(patches, baseModel, places, edited);
  if (reached.animations) patchAnimations(patches, baseModel, places, edited, options, warnings);
  if (reached.sockets) patchSockets(patches, baseModel, places, edited);
  return patches.apply();
}

}  // namespace korvex
