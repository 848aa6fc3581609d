// The scene stage of the .glb writer: what the model holds beside its nodes,
// meshes and animations (its command string, global radius, child models and
// animation weight sets), in the scene's extras.
#pragma once

#include "gltf/plan.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// Sets plan.sceneExtras; child models and weight sets as the section switches
// -no_child and -no_wsets leave them.
void planScene(const Model& model, const Options& options, GlbPlan& plan, GlbMends& mends);

}  // namespace korvex
