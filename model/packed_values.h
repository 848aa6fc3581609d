// The 16-bit fixed-point values of compressed node keys: the reader's
// decoders, and the encoders of the nearest stored value that packing on a
// base file writes an edited key with.
#pragma once

#include <cstdint>

namespace korvex {

// One position component: ones' complement with 4 fraction bits, so 0x0018 is
// 1.5, 0xFFE7 is -1.5 and 0xFFFF is -0.0.
float decodePackedPosition(std::uint16_t v);

// One rotation component: two's complement with 15 fraction bits, so 0x8000
// is -1.0 and 0x7FFF is 32767/32768.
float decodePackedRotation(std::uint16_t v);

// The stored value that decodes nearest x (halves away from zero; past the
// range, its end; a negative x keeps its sign, so -0.01 is 0xFFFF, -0.0;
// NaN is 0).
std::uint16_t encodePackedPosition(float x);
std::uint16_t encodePackedRotation(float x);

}  // namespace korvex
