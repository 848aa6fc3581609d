#include "ltb/sockets.h"

namespace korvex {

void readSocketSection(ByteReader&, Model&, const Options&, Console&) {}

}  // namespace korvex
