#include "ltb/bones.h"

namespace korvex {

void readBoneSection(ByteReader&, Model&, const Options&, Console&) {}

}  // namespace korvex
