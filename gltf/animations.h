// The animations stage of the .glb writer: one glTF animation per animation
// of the model, a translation and a rotation channel per bone track that
// holds keys, the times in seconds. Where no bone holds a key, one channel
// holds the root's bind translation at the keyframes' times (at time 0
// without keyframes).
#pragma once

#include "gltf/plan.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// After planSkeleton, whose nodes the channels target.
void planAnimations(const Model& model, const Options& options, GlbPlan& plan, GlbMends& mends);

}  // namespace korvex
