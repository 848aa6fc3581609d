#pragma once

#include <cstddef>
#include <vector>

#include "lta/pieces.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// One "(add-deformer" command: the skeletal deformer of LOD k of mesh.
void addDeformer(PieceSink& pieces, const Model& model, const Mesh& mesh, std::size_t k, const Options& options);
// The same, written at once.
void writeDeformer(TextSink& out, const Model& model, const Mesh& mesh, std::size_t k, const Options& options);
// One weight line per vertex.
void writeVertexWeights(TextSink& out, const std::vector<Vertex>& vertices);

}  // namespace korvex
