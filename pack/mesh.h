#pragma once

#include "model/model.h"
#include "model/options.h"
#include "pack/byte_sink.h"

namespace korvex {

// Every mesh with every LOD it holds.
void packMeshSection(ByteSink& out, const Model& model, const Options& options);

}  // namespace korvex
