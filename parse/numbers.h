// Numbers of the LTA text as values: the writer's "%.6f" floats and whole
// numbers, and what a person types (1, 1.0, -0.5e-3, +2, nan, -inf).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace korvex {

enum class NumberRead {
  Ok,
  NotANumber,  // no number, or bytes after one
  OutOfRange,  // a whole number outside the type, or a float past the float range
};

// The float nearest the decimal text (std::from_chars, exact), or NaN or an
// infinity with the text's sign. A value below the smallest float is zero.
NumberRead readF32(std::string_view text, float& value);

// The writer's "%.6f" text, [-]D+.DDDDDD with at most 9 digits before the
// point, the common case of readF32 and in line: false for any other text.
// The integer of its digits (exact in a double) times the double nearest
// 10^-6 lies within two units of the double of the exact quotient; rounded to
// a float it gives the float nearest the text, except when it lies within two
// of its units of a point halfway between two floats, which are left to
// readF32's exact path (false).
inline bool readWriterFloat(const char* p, const char* end, float& value) {
  const bool negative = p < end && *p == '-';
  p += negative ? 1 : 0;
  const std::size_t n = static_cast<std::size_t>(end - p);
  if (n < 8 || n > 16 || end[-7] != '.') return false;
  std::uint64_t digits = 0;
  for (const char* q = p; q < end - 7; ++q) {
    const unsigned d = static_cast<unsigned char>(*q) - static_cast<unsigned>('0');
    if (d > 9) return false;
    digits = digits * 10 + d;
  }
  // The six decimals at once, from one load of the last eight bytes (the text
  // has them) with the two before the decimals shifted out; the first byte is
  // the lowest. Each must be '0' to '9'.
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t six = 0;
  std::memcpy(&six, end - 8, 8);
  six >>= 16;
  constexpr std::uint64_t HIGH = 0x0000F0F0F0F0F0F0ull, ZEROS = 0x0000303030303030ull, SIXES = 0x0000060606060606ull;
  if ((six & HIGH) != ZEROS || ((six + SIXES) & HIGH) != ZEROS) return false;
  six -= ZEROS;
  // Pairs of digits in bytes 0, 2 and 4, then the three pairs.
  const std::uint64_t pairs = (six * 10 + (six >> 8)) & 0x000000FF00FF00FFull;
  digits = digits * 1000000u + (pairs & 0xFF) * 10000u + ((pairs >> 16) & 0xFF) * 100u + (pairs >> 32);
  const double near = static_cast<double>(digits) * 1e-6;
  std::uint64_t bits;
  std::memcpy(&bits, &near, 8);
  const std::uint64_t low = bits & ((std::uint64_t{1} << 29) - 1);  // the bits a float drops
  constexpr std::uint64_t HALF = std::uint64_t{1} << 28;
  if (digits != 0 && low + 2 - HALF <= 4) return false;
  const float f = static_cast<float>(near);
  value = negative ? -f : f;
  return true;
}

// A whole number in decimal, with an optional sign.
NumberRead readI64(std::string_view text, std::int64_t& value);

// The smallest float of v's sign that the writer prints as it prints v: the
// bottom of the interval of floats one "%.6f" text stands for.
float smallestWithSameText(float v);

}  // namespace korvex
