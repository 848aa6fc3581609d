#pragma once

#include "lta/pieces.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// The "(add-childmodels" command; nothing with -no_child.
void addChildModels(PieceSink& pieces, const Model& model, const Options& options);

}  // namespace korvex
