// The skeleton stage of the .glb writer: the bone tree the LTA hierarchy
// writes (rooted at bone 0, in pre-order) as nodes 0 to n-1, the bone numbers
// being the node numbers, with the bone matrices as the bind pose and one
// skin; and the sockets as nodes under their parent bones.
#pragma once

#include "gltf/plan.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// Sets plan.joints; nothing under -no_bones or for a model without bones.
void planSkeleton(const Model& model, const Options& options, GlbPlan& plan, GlbMends& mends);

// Sockets under their parent bone's node; one whose node is no bone of the
// tree stands in the scene. After planSkeleton.
void planSockets(const Model& model, const Options& options, GlbPlan& plan, GlbMends& mends);

}  // namespace korvex
