#include "ltb/mesh.h"

namespace korvex {

void readMeshSection(ByteReader&, Model&, const Options&, Console&) {}

}  // namespace korvex
