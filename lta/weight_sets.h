#pragma once

#include "lta/pieces.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// The "(anim-weightsets" command; nothing with -no_wsets.
void addWeightSets(PieceSink& pieces, const Model& model, const Options& options);

}  // namespace korvex
