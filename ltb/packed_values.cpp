#include "ltb/packed_values.h"

namespace korvex {

// Both results need at most 15 significant bits, so these single-precision
// divisions by powers of two are exact.

float decodePackedPosition(std::uint16_t v) {
  if (v < 0x8000) return static_cast<float>(v) / 16.0f;
  // Negation, not subtraction from zero, so that 0xFFFF keeps its sign bit.
  return -(static_cast<float>(0xFFFF - v) / 16.0f);
}

float decodePackedRotation(std::uint16_t v) {
  return static_cast<float>(static_cast<std::int16_t>(v)) / 32768.0f;
}

}  // namespace korvex
