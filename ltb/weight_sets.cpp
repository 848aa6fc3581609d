#include "ltb/weight_sets.h"

namespace korvex {

void readWeightSetSection(ByteReader&, Model&, const Options&, Console&) {}

}  // namespace korvex
