/*
 * Scales to whole steps and clamps in double before narrowing, so infinities and large values end
 * at the range's limit.
 */
#include "model/packed_values.h"

#include <algorithm>
#include <cmath>

namespace korvex {


std::uint16_t encodePackedPosition(float x) {
  if (std::isnan(x)) return 0;
  const double steps = std::min(std::round(std::fabs(static_cast<double>(x)) * 16.0), 32767.0);
  const auto n = static_cast<std::uint16_t>(steps);
  // -1.5 is 24 steps, giving 0xFFFF - 24 = 0xFFE7; signbit also catches -0.0.
  return std::signbit(x) ? static_cast<std::uint16_t>(0xFFFF - n) : n;
}

std::uint16_t encodePackedRotation(float x) {
  if (std::isnan(x)) return 0;
  // 1.0 scales to 32768, one past the range, and becomes 32767.
  const double steps = std::clamp(std::round(static_cast<double>(x) * 32768.0), -32768.0, 32767.0);
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(steps));
}

}  // namespace korvex
