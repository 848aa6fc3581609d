#include "lta/hierarchy.h"

namespace korvex {

void writeNodeHierarchy(TextSink&, const Model&) {}

}  // namespace korvex
