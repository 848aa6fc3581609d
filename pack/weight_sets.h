#pragma once

#include "model/model.h"
#include "model/options.h"
#include "pack/byte_sink.h"

namespace korvex {

// The weight sets the LTA writes: none without withWeightSets.
void packWeightSetSection(ByteSink& out, const Model& model, const Options& options);

}  // namespace korvex
