#pragma once

#include "ltb/byte_reader.h"
#include "model/model.h"

namespace korvex {

// The animation-binding block after the socket section: names, dims and
// translations over the animations that the animation section read.
void readAnimationBindings(ByteReader& in, Model& model);

}  // namespace korvex
