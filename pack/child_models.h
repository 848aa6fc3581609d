#pragma once

#include "model/model.h"
#include "model/options.h"
#include "pack/byte_sink.h"

namespace korvex {

// The child models the LTA writes: none without withChildModels.
void packChildModelSection(ByteSink& out, const Model& model, const Options& options);

}  // namespace korvex
