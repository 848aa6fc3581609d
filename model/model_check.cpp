/*
 * Makes the lookups a writer would make, without output: the first bad count, depth or index
 * throws a Stop, and a plain return means the check passed.
 */
#include "model/model_check.h"

#include <cstdint>

#include "model/facts.h"

namespace korvex {

void checkBoneTreeDepth(const Model& model) {
  // The walk is bounded by the bone count, so the unchecked index stays inside the bones.
  walkTree(
      model.bones.size(), MAX_NODE_DEPTH,
      [&](std::size_t cursor, std::size_t) { return childrenOf(model.bones[cursor]); }, [](std::size_t) {});
}

void checkBoneTree(const Model& model) {
  // SIZE_MAX lifts that bound, so a cursor past the bones reaches boneAt, which stops the run.
  walkTree(
      SIZE_MAX, MAX_NODE_DEPTH, [&](std::size_t cursor, std::size_t) { return childrenOf(model.boneAt(cursor)); },
      [](std::size_t) {});
}

float lodDistance(const Mesh& mesh, std::size_t k) { return checkedAt(mesh.lodDistances, k); }

void checkLodDistances(const Mesh& mesh, const Options& options) {
  if (writtenLodCount(mesh, options) > mesh.lodDistances.size()) stopInvalidNumber();
}

void checkAnimationTracks(const Model& model, const Animation& a, const Options& options) {
  if (a.keyframes.empty()) return;
  const std::size_t bones = writtenBoneCount(model, options);
  const std::size_t first = slotOfBone0(options.profile);
  // Called for its range checks alone: 3 bones with first slot 1 need slots 1 to 3.
  for (std::size_t j = 0; j < bones; ++j) (void)a.track(j + first);
}

void checkModel(const Model& model, const Options& options) {
  for (const Mesh& mesh : model.meshes) checkLodDistances(mesh, options);
  checkBoneTree(model);
  if (!options.withAnims) return;
  for (const Animation& a : model.animations) checkAnimationTracks(model, a, options);
}

}  // namespace korvex
