#pragma once

#include "lta/text_sink.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// The "(anim-binding" commands: one per animation, or the placeholder of
// -no_anims.
void writeAnimationBindings(TextSink& out, const Model& model, const Options& options);

}  // namespace korvex
