// Decoders of the 16-bit fixed-point values of compressed node keys.
#pragma once

#include <cstdint>

namespace korvex {

// One position component: ones' complement with 4 fraction bits, so 0x0018 is
// 1.5, 0xFFE7 is -1.5 and 0xFFFF is -0.0.
float decodePackedPosition(std::uint16_t v);

// One rotation component: two's complement with 15 fraction bits, so 0x8000
// is -1.0 and 0x7FFF is 32767/32768.
float decodePackedRotation(std::uint16_t v);

}  // namespace korvex
