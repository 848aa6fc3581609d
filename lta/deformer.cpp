#include "lta/deformer.h"

namespace korvex {

void writeDeformer(TextSink&, const Model&, const Mesh&, std::size_t, const Options&) {}
void writeVertexWeights(TextSink&, const std::vector<Vertex>&) {}

}  // namespace korvex
