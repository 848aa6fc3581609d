#pragma once

#include "lta/pieces.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// The "(anim-binding" commands: one per animation, or the placeholder of
// -no_anims.
void addAnimationBindings(PieceSink& pieces, const Model& model, const Options& options);

}  // namespace korvex
