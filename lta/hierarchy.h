#pragma once

#include <cstddef>
#include <vector>

#include "lta/memory_sink.h"
#include "model/model.h"
#include "model/model_check.h"
#include "model/options.h"

namespace korvex {

// The nested "(transform" nodes of the tree rooted at bone 0. The bones are
// taken as a depth-first pre-order listing in which each bone carries the
// number of its direct children (signed; zero or negative means none).
void writeNodeHierarchy(TextSink& out, const Model& model);

}  // namespace korvex
