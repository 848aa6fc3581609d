#pragma once

#include "ltb/byte_reader.h"
#include "model/model.h"

namespace korvex {

// The animation-binding block after the socket section: names, dims and
// translations over the animations that the animation section read.
struct LtbPlaces;

// places, when not null, gets where each record lies.
void readAnimationBindings(ByteReader& in, Model& model, LtbPlaces* places = nullptr);

}  // namespace korvex
