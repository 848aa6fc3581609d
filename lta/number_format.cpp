/*
 * Turns integers and floats into decimal text with integer arithmetic only. The formatters write
 * at out, add no terminator and return the position after the last character, so the caller must
 * provide the room.
 */
#include "lta/number_format.h"

#include <cstring>

namespace korvex {

namespace {

constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes v right to left ending at end; returns the first digit.
char* digitsBackward(std::uint64_t v, char* end) {
  // 12345 stores 45, then 23, then the single digit 1. Zero skips the loop and still gives one
  // digit.
  while (v >= 100) {
    unsigned r = static_cast<unsigned>(v % 100);
    v /= 100;
    end -= 2;
    std::memcpy(end, DIGIT_PAIRS + 2 * r, 2);
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, DIGIT_PAIRS + 2 * v, 2);
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

char* appendU64(std::uint64_t v, char* out) {
  char tmp[24];
  char* first = digitsBackward(v, tmp + sizeof tmp);
  std::size_t n = static_cast<std::size_t>(tmp + sizeof tmp - first);
  std::memcpy(out, first, n);
  return out + n;
}

// Integer part of a float of 2^24 or more: m * 2^e with e >= 0, up to 39 digits.
char* appendBig(std::uint32_t m, int e, char* out) {
  // m is below 2^24 and e at most 104, so the value stays below 2^128 and the shift loses no bits.
  unsigned __int128 v = static_cast<unsigned __int128>(m) << e;
  char tmp[48];
  char* end = tmp + sizeof tmp;
  char* p = end;
  const std::uint64_t chunk = 10000000000000000000ull;  // 10^19
  while (v >= chunk) {
    std::uint64_t low = static_cast<std::uint64_t>(v % chunk);
    v /= chunk;
    // digitsBackward drops leading zeros, so a lower chunk is filled up to 19 digits to keep the
    // digits above it in place.
    char* q = digitsBackward(low, p);
    while (q > p - 19) *--q = '0';
    p -= 19;
  }
  p = digitsBackward(static_cast<std::uint64_t>(v), p);
  std::size_t n = static_cast<std::size_t>(end - p);
  std::memcpy(out, p, n);
  return out + n;
}

}  // namespace

char* formatU32(std::uint32_t v, char* out) { return appendU64(v, out); }

char* formatI32(std::int32_t v, char* out) {
  if (v < 0) {
    *out++ = '-';
    // Widened before negating, since 2147483648 does not fit in a signed 32-bit number.
    return appendU64(static_cast<std::uint64_t>(-static_cast<std::int64_t>(v)), out);
  }
  return appendU64(static_cast<std::uint64_t>(v), out);
}

char* formatFixed6(float v, char* out) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  bool negative = (bits >> 31) != 0;
  std::uint32_t exponent = (bits >> 23) & 0xFF;
  std::uint32_t fraction = bits & 0x7FFFFF;
  if (negative) *out++ = '-';
  if (exponent == 0xFF) {
    std::memcpy(out, fraction != 0 ? "nan" : "inf", 3);
    return out + 3;
  }
  // value = m * 2^e
  std::uint32_t m;
  int e;
  if (exponent == 0) {
    m = fraction;
    e = -149;
  } else {
    m = fraction | 0x800000u;
    e = static_cast<int>(exponent) - 150;
  }
  // From 8388608 up a float has no fraction bits, so six zeros are exact.
  if (e >= 0) {
    out = appendBig(m, e, out);
    std::memcpy(out, ".000000", 7);
    return out + 7;
  }
  // Scaled value q = round_half_even(m * 10^6 / 2^k), k = -e.
  int k = -e;
  std::uint64_t scaled = static_cast<std::uint64_t>(m) * 1000000u;  // below 2^44
  std::uint64_t q = 0;
  // From k = 64 on the value is far below half a millionth and q stays 0; a shift by 64 or more
  // would be undefined.
  if (k < 64) {
    q = scaled >> k;
    std::uint64_t rest = scaled & ((std::uint64_t{1} << k) - 1);
    std::uint64_t half = std::uint64_t{1} << (k - 1);
    // 2^-7 scales to 7812.5, a tie that stays at the even 7812 and gives 0.007812; 3 * 2^-7 scales
    // to 23437.5 and goes up to 23438.
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  }
  // Splitting after rounding lets a carry reach the integer part: 0.99999988 gives q = 1000000 and
  // the text 1.000000.
  out = appendU64(q / 1000000u, out);
  *out++ = '.';
  std::uint32_t frac = static_cast<std::uint32_t>(q % 1000000u);
  char* end = out + 6;
  char* p = end;
  for (int i = 0; i < 6; ++i) {
    *--p = static_cast<char>('0' + frac % 10);
    frac /= 10;
  }
  return end;
}

}  // namespace korvex
