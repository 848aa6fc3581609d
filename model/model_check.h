// The one check of a model that both writers share: the conditions under
// which the LTA document of a model cannot be written whole (a bone tree whose
// child counts run past the bones or nest too deep, a mesh with fewer LOD
// distances than LODs written, an animation whose track slots or keys the
// model does not hold). The LTA writer checks each part where it writes it
// (the accessors below and the model's own checked ones: boneAt, track), so
// its text up to a stop stays what it is; the .glb writer checks the whole
// model (checkModel) before it writes a byte, so that a model whose LTA run
// stops writes no .glb either. Each check stops with the "Invaild number
// found!" stop.
#pragma once

#include <cstddef>

#include "model/model.h"
#include "model/options.h"

namespace korvex {

// Nodes at this depth or deeper (the root is depth 0) stop the run: the LTA
// indentation grows with the depth, so a deep chain would make a document
// that grows with the square of its length.
constexpr std::size_t MAX_NODE_DEPTH = 4096;

// The bone tree rooted at bone 0 (see walkTree in model/facts.h) as far as
// the bones reach: it stops when a node reaches MAX_NODE_DEPTH.
void checkBoneTreeDepth(const Model& model);

// The same, and it stops when a child count runs past the bones (a model
// without bones included).
void checkBoneTree(const Model& model);

// The distance of LOD k of mesh, which stops when the mesh holds none.
float lodDistance(const Mesh& mesh, std::size_t k);

// The LOD distances of mesh: one for each LOD written under options.
void checkLodDistances(const Mesh& mesh, const Options& options);

// The keys of every written bone's track in animation a, when it has
// keyframes: the slot of each bone (see slotOfBone0) and the keys it names.
void checkAnimationTracks(const Model& model, const Animation& a, const Options& options);

// Every check above that the LTA document of model under options runs into.
void checkModel(const Model& model, const Options& options);

}  // namespace korvex
