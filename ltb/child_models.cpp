#include "ltb/child_models.h"

namespace korvex {

void readChildModelSection(ByteReader&, Model&, const Options&, Console&) {}

}  // namespace korvex
