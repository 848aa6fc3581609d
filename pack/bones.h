#pragma once

#include "model/model.h"
#include "model/options.h"
#include "pack/byte_sink.h"

namespace korvex {

// The bones the LTA writes (a view model's extra record is the reader's own).
void packBoneSection(ByteSink& out, const Model& model, const Options& options);

}  // namespace korvex
