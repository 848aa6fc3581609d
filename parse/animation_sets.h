// The animation sets that end the document: one per animation, its keyframes
// and, per written bone, its posquat keys.
#pragma once

#include "model/model.h"
#include "model/options.h"
#include "parse/tokens.h"

namespace korvex {

// Fills the animations the bindings named, in order; without animations
// (options.withAnims off) the writer's placeholder set is read and dropped.
void parseAnimationSets(LtaTokens& in, Model& model, const Options& options);

}  // namespace korvex
