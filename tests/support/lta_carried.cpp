#include "support/lta_carried.h"

#include <algorithm>
#include <string>
#include <vector>

#include "model/facts.h"
#include "model/ltb_format.h"
#include "model/weight_line.h"
#include "text/byte_strings.h"

namespace korvex::test {

namespace {

void keepLod(MeshLod& lod, const Options& options) {
  lod.vertexCount = 0;
  lod.indexCount = 0;
  lod.meshType = 0;
  for (std::uint32_t t = lod.textureCount; t < 4; ++t) lod.textures[t] = 0;

  std::vector<Uv> uvs;
  if ((options.profile & GAME_CARMS) == 0) {
    std::vector<bool> named(lod.vertices.size());
    for (std::uint16_t j : lod.indices) {
      if (j < named.size()) named[j] = true;
    }
    uvs.resize(std::min(lod.uvs.size(), lod.vertices.size()));
    for (std::size_t j = 0; j < uvs.size(); ++j) {
      if (named[j]) uvs[j] = lod.uvs[j];
    }
  }
  lod.uvs = std::move(uvs);

  for (Vertex& v : lod.vertices) {
    const WeightLine line = weightLineOf(v);
    std::fill(v.weights, v.weights + 3, 0.0f);
    std::fill(v.boneIndices, v.boneIndices + 4, 0.0f);
    v.emptySlots = 0;
    if (!line.wholeToBone0 && line.count == 0) v.weights[0] = 1.0f;
    for (std::size_t e = 0; e < line.count; ++e) {
      v.weights[e] = line.weights[e];
      v.boneIndices[e] = writtenBoneNumber(line.bones[e]);
    }
  }
}

void keepBones(Model& model) {
  const std::size_t inTree = nodeDepths(model).size();
  for (std::size_t i = 0; i < model.bones.size(); ++i) {
    Bone& bone = model.bones[i];
    bone.index = 0;
    if (i < inTree) {
      bone.childCount = childrenOf(bone);
    } else {
      std::fill(bone.matrix, bone.matrix + 16, 0.0f);
      bone.childCount = 0;
    }
  }
}

void keepAnimation(Animation& a, std::size_t bones, const Options& options) {
  a.compression = 0;
  const std::size_t first = slotOfBone0(options.profile);
  Animation kept;
  if (!a.keyframes.empty()) {
    for (std::size_t t = 0; t < bones + first; ++t) {
      std::vector<std::array<float, 3>> positions;
      std::vector<std::array<float, 4>> rotations;
      if (t >= first) {
        const TrackKeys track = a.track(t);
        for (std::size_t k = 0; k < a.keyframes.size(); ++k) {
          const NodeKey key = track.key(k);
          positions.push_back({key.position[0], key.position[1], key.position[2]});
          rotations.push_back({key.rotation[0], key.rotation[1], key.rotation[2], key.rotation[3]});
        }
      }
      kept.addTrack(positions, rotations);
    }
  }
  a.tracks = std::move(kept.tracks);
  a.positions = std::move(kept.positions);
  a.rotations = std::move(kept.rotations);
}

}  // namespace

void keepWhatTheLtaCarries(Model& model, const Options& options) {
  model.meshCount = 0;
  model.boneCount = 0;
  model.animationCount = 0;
  model.socketCount = 0;
  model.childModelCount = 0;
  model.meshType = 0;
  model.inputPath.clear();

  for (Mesh& mesh : model.meshes) {
    mesh.lodCount = 0;
    mesh.lods.resize(writtenLodCount(mesh, options));
    mesh.lodDistances.resize(mesh.lods.size());
    for (MeshLod& lod : mesh.lods) keepLod(lod, options);
  }

  keepBones(model);

  WeightSetList sets;
  if (options.withWeightSets) {
    for (std::size_t s = 0; s < model.weightSets.size(); ++s) {
      for (float w : model.weightSets.weights(s)) sets.addWeight(w);
      sets.add(upToZero(model.weightSets.name(s)));
    }
  }
  model.weightSets = std::move(sets);

  StringList children;
  if (options.withChildModels) {
    for (std::size_t i = 0; i < model.childModels.size(); ++i) {
      std::string name(model.childModels[i]);
      if (!name.empty()) name.back() = 'a';
      children.push_back(name);
    }
  }
  model.childModels = std::move(children);

  if (!options.withAnims) model.animations.clear();
  const std::size_t bones = writtenBoneCount(model, options);
  for (Animation& a : model.animations) keepAnimation(a, bones, options);

  if (!options.withSockets) model.sockets.clear();
  for (Socket& s : model.sockets) {
    const std::string& parent = model.socketParent(s);
    const auto named = std::find_if(model.bones.begin(), model.bones.end(),
                                    [&](const Bone& b) { return b.name == parent; });
    s.nodeIndex = static_cast<std::uint32_t>(named - model.bones.begin());
  }
}

}  // namespace korvex::test
