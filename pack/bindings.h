#pragma once

#include "model/model.h"
#include "model/options.h"
#include "pack/byte_sink.h"

namespace korvex {

// The binding record of every packed animation.
void packAnimationBindings(ByteSink& out, const Model& model, const Options& options);

}  // namespace korvex
