// The names stage of the .glb writer: no two nodes share a name. A node keeps
// the name it is written with (writtenName) unless a node before it has that
// name; it is then written with ".k" after it, k the least from 1 up that
// gives a name no node has (none's but its own, and none given before).
#pragma once

#include "gltf/plan.h"

namespace korvex {

// Sets the repeat of every node of plan whose name a node before it has, and
// of the mesh it holds.
// After every stage that adds nodes. The names are compared by a 64-bit hash
// each, never held: two names that share a hash are taken as one, which can
// only rename a node that needed none.
void nameNodes(GlbPlan& plan);

}  // namespace korvex
