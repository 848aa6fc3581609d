#include "ltb/animations.h"

namespace korvex {

void readAnimationSection(ByteReader&, Model&, const Options&, Console&) {}

}  // namespace korvex
