#pragma once

#include <cstddef>

#include "lta/pieces.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// One "(shape" block: LOD k of mesh.
void addShape(PieceSink& pieces, const Mesh& mesh, std::size_t k, const Options& options);
// The same, written at once.
void writeShape(TextSink& out, const Mesh& mesh, std::size_t k, const Options& options);

}  // namespace korvex
