// The animations stage of the .glb writer: one glTF animation per animation
// with keyframes, a translation and a rotation channel per bone track, the
// times in seconds.
#pragma once

#include "gltf/plan.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// After planSkeleton, whose nodes the channels target.
void planAnimations(const Model& model, const Options& options, GlbPlan& plan, GlbMends& mends);

}  // namespace korvex
