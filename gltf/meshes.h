// The meshes stage of the .glb writer: one glTF mesh per written LOD, one
// triangle primitive (POSITION, NORMAL, TEXCOORD_0, and JOINTS_0/WEIGHTS_0
// when there is a skin), every vertex kept in file order; LOD 0 in a node
// named after the mesh, LODs 1 and up in nodes it lists through MSFT_lod.
#pragma once

#include "gltf/plan.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// After planSkeleton, whose joints the skins name.
void planMeshes(const Model& model, const Options& options, GlbPlan& plan, GlbMends& mends);

}  // namespace korvex
