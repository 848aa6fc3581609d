/*
 * Counts what a model holds or gets written and lists its bone depths; countModel takes its bone
 * total from writtenBoneCount, but its LOD totals cover every LOD held, whatever withLods says.
 */
#include "model/facts.h"

#include <algorithm>
#include <cstdint>

namespace korvex {

std::size_t writtenLodCount(const Mesh& mesh, const Options& options) {
  // Without LODs, LOD 0 only where the mesh has one.
  return options.withLods ? mesh.lods.size() : std::min<std::size_t>(mesh.lods.size(), 1);
}

std::size_t writtenBoneCount(const Model& model, const Options& options) {
  std::size_t n = model.bones.size();
  // A view model of 5 records gives 4; without the n > 0 test an empty bone list would wrap to the
  // largest size_t.
  if ((options.profile & VIEW_MODEL) != 0 && n > 0) --n;
  return n;
}

std::vector<std::size_t> nodeDepths(const Model& model) {
  std::vector<std::size_t> depths;
  // SIZE_MAX as the limit is a depth the walk cannot reach, so only the bone list's end cuts it
  // short.
  walkTree(
      model.bones.size(), SIZE_MAX,
      [&](std::size_t cursor, std::size_t depth) {
        depths.push_back(depth);
        return childrenOf(model.bones[cursor]);
      },
      [](std::size_t) {});
  return depths;
}

ModelCounts countModel(const Model& model, const Options& options) {
  ModelCounts c;
  c.meshes = model.meshes.size();
  for (const Mesh& mesh : model.meshes) {
    c.lods += mesh.lods.size();
    for (const MeshLod& lod : mesh.lods) {
      c.vertices += lod.vertices.size();
      c.triangles += lod.indices.size() / 3;
    }
  }
  c.bones = writtenBoneCount(model, options);
  c.animations = model.animations.size();
  for (const Animation& a : model.animations) c.keyframes += a.keyframes.size();
  c.sockets = model.sockets.size();
  c.childModels = model.childModels.size();
  c.weightSets = model.weightSets.size();
  return c;
}

}  // namespace korvex
