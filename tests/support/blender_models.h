// What the Blender tests share: the program to run, and the builder models
// that Blender imports (their descriptions are in blender_models.cpp).
#pragma once

#include <string>

#include "support/ltb_builder.h"

namespace korvex::test {

// KORVEX_BLENDER, else blender on PATH, else "".
std::string blenderProgram();

// A skeleton seven bones and five deep, one weighted mesh, two animations.
TModel deepSkeletonModel();
// Three meshes of three, two and one LODs over the example's skeleton.
TModel lodsModel();
// A view model: every LOD bound to one bone, three sockets, three animations.
TModel viewModel();

}  // namespace korvex::test
