#include "lta/shape.h"

namespace korvex {

void writeShape(TextSink&, const Mesh&, std::size_t, const Options&) {}

}  // namespace korvex
