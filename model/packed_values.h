// The 16-bit fixed-point values of compressed node keys: the reader's
// decoders, and the encoders of the nearest stored value that packing on a
// base file writes an edited key with.
#pragma once

#include <cstdint>

namespace korvex {

// One position component: ones' complement with 4 fraction bits, so 0x0018 is
// 1.5, 0xFFE7 is -1.5 and 0xFFFF is -0.0. Inline: an animation holds
// millions of them. Both results need at most 15 significant bits, so these
// single-precision divisions by powers of two are exact.
inline float decodePackedPosition(std::uint16_t v) {
  if (v < 0x8000) return static_cast<float>(v) / 16.0f;
  // Negation, not subtraction from zero, so that 0xFFFF keeps its sign bit.
  return -(static_cast<float>(0xFFFF - v) / 16.0f);
}

// One rotation component: two's complement with 15 fraction bits, so 0x8000
// is -1.0 and 0x7FFF is 32767/32768.
inline float decodePackedRotation(std::uint16_t v) {
  return static_cast<float>(static_cast<std::int16_t>(v)) / 32768.0f;
}

// The stored value that decodes nearest x (halves away from zero; past the
// range, its end; a negative x keeps its sign, so -0.01 is 0xFFFF, -0.0;
// NaN is 0).
std::uint16_t encodePackedPosition(float x);
std::uint16_t encodePackedRotation(float x);

}  // namespace korvex
