#pragma once

#include <cstddef>
#include <vector>

#include "lta/text_sink.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// One "(add-deformer" command: the skeletal deformer of LOD k of mesh.
void writeDeformer(TextSink& out, const Model& model, const Mesh& mesh, std::size_t k, const Options& options);
// One weight line per vertex.
void writeVertexWeights(TextSink& out, const std::vector<Vertex>& vertices);

}  // namespace korvex
