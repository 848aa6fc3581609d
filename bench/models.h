// The benchmark's models, made with the test builder: a skinned, animated
// character of a realistic shape. Scale 1 is the "large" model (about 20 MB of
// LTB); scale 5 is "huge": five times the meshes and the animations.
#pragma once

#include <cstdint>

#include "support/ltb_builder.h"

namespace korvex::bench {

test::TModel benchModel(unsigned scale, std::uint16_t profile);

}  // namespace korvex::bench
