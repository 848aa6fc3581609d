// The deformer blocks: one per written LOD, the bones that influence it and
// one weight line per vertex.
#pragma once

#include <cstddef>

#include "model/model.h"
#include "model/options.h"
#include "parse/tokens.h"

namespace korvex {

// The deformer of LOD k of mesh: it makes the LOD's vertices, one per weight
// line, with the bone slots and weights that the writer's rules turn into
// that line (see weightsOfLine).
void parseDeformer(LtaTokens& in, const Model& model, Mesh& mesh, std::size_t k, const Options& options);

// One bone number and weight of a weight line, as written.
struct WeightEntry {
  float bone;
  float weight;
};

// The vertex's slots for a weight line of n entries (at most 3): entry i in
// slot i. A line " 0 1.000000 " (bone 0 alone, weight 1) is a vertex of no
// weight and no bone, and the empty line one whose only weight lies on bone
// 0. A weight written as 0.000000 is kept as the smallest float above zero,
// which the writer prints so; when the weights before the last would reach 1
// (where the writer ends the line), they are lowered to the smallest floats
// of the same text.
void weightsOfLine(const WeightEntry* entries, std::size_t n, Vertex& v);

}  // namespace korvex
