#pragma once

#include <cstddef>

#include "lta/text_sink.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// One "(shape" block: LOD k of mesh.
void writeShape(TextSink& out, const Mesh& mesh, std::size_t k, const Options& options);

}  // namespace korvex
