#pragma once

#include <cstddef>
#include <vector>

#include "lta/memory_sink.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// Nodes at this depth or deeper (the root is depth 0) end the run with the
// "Invaild number" stop: the indentation grows with the depth, so a deep
// chain would make a document that grows with the square of its length.
constexpr std::size_t MAX_NODE_DEPTH = 4096;

// The nested "(transform" nodes of the tree rooted at bone 0. The bones are
// taken as a depth-first pre-order listing in which each bone carries the
// number of its direct children (signed; zero or negative means none).
void writeNodeHierarchy(TextSink& out, const Model& model);

}  // namespace korvex
