#pragma once

#include <cstddef>

#include "model/options.h"
#include "lta/text_sink.h"
#include "model/model.h"

namespace korvex {

// One "(shape" block: LOD k of mesh.
void writeShape(TextSink& out, const Mesh& mesh, std::size_t k, const Options& options);

}  // namespace korvex
