#include "text/number_format.h"

#include <charconv>
#include <cstring>

namespace korvex {

namespace {

constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void putPair(char* out, std::uint32_t v) { std::memcpy(out, DIGIT_PAIRS + 2 * v, 2); }

// Writes v forward. Below 10^8 without branches on the digit count: all
// eight digits go to a scratch array and the last n of them are copied as one
// 8-byte block; the bytes past the number are overwritten by what follows or
// lie beyond the end the caller is given.
char* appendU32(std::uint32_t v, char* out) {
  if (v < 100000000u) {
    char digits[16];
    std::uint32_t high = v / 10000u;
    std::uint32_t low = v - high * 10000u;
    putPair(digits, high / 100u);
    putPair(digits + 2, high % 100u);
    putPair(digits + 4, low / 100u);
    putPair(digits + 6, low % 100u);
    int n = 1 + (v >= 10u) + (v >= 100u) + (v >= 1000u) + (v >= 10000u) + (v >= 100000u) + (v >= 1000000u) +
            (v >= 10000000u);
    std::memcpy(out, digits + 8 - n, 8);
    return out + n;
  }
  char* end = out + 8 + (v >= 1000000000u ? 2 : 1);
  char* p = end;
  while (v >= 100) {
    p -= 2;
    putPair(p, v % 100);
    v /= 100;
  }
  if (v >= 10) {
    putPair(p - 2, v);
  } else {
    p[-1] = static_cast<char>('0' + v);
  }
  return end;
}

// The whole part of a six-decimal float below 10^4, in the same way with four
// digits.
char* appendWhole(std::uint32_t v, char* out) {
  if (v >= 10000u) return appendU32(v, out);
  char digits[8];
  putPair(digits, v / 100u);
  putPair(digits + 2, v % 100u);
  int n = 1 + (v >= 10u) + (v >= 100u) + (v >= 1000u);
  std::memcpy(out, digits + 4 - n, 4);
  return out + n;
}

// Writes v right to left ending at end; returns the first digit.
char* digitsBackward(std::uint64_t v, char* end) {
  while (v >= 100) {
    end -= 2;
    putPair(end, static_cast<std::uint32_t>(v % 100));
    v /= 100;
  }
  if (v >= 10) {
    end -= 2;
    putPair(end, static_cast<std::uint32_t>(v));
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// Integer part of a float of 2^24 or more: m * 2^e with e >= 0, up to 39 digits.
char* appendBig(std::uint32_t m, int e, char* out) {
  unsigned __int128 v = static_cast<unsigned __int128>(m) << e;
  char tmp[48];
  char* end = tmp + sizeof tmp;
  char* p = end;
  const std::uint64_t chunk = 10000000000000000000ull;  // 10^19
  while (v >= chunk) {
    std::uint64_t low = static_cast<std::uint64_t>(v % chunk);
    v /= chunk;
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

char* formatU32(std::uint32_t v, char* out) { return appendU32(v, out); }

char* formatI32(std::int32_t v, char* out) {
  if (v < 0) {
    *out++ = '-';
    return appendU32(0u - static_cast<std::uint32_t>(v), out);
  }
  return appendU32(static_cast<std::uint32_t>(v), out);
}

char* formatU64(std::uint64_t v, char* out) {
  if (v <= UINT32_MAX) return appendU32(static_cast<std::uint32_t>(v), out);
  char digits[24];
  char* end = digits + sizeof digits;
  const char* first = digitsBackward(v, end);
  std::size_t n = static_cast<std::size_t>(end - first);
  std::memcpy(out, first, n);
  return out + n;
}

std::string decimalText(std::uint64_t v) {
  char digits[NUMBER_BUFFER];
  return std::string(digits, formatU64(v, digits));
}

std::string signedText(std::int32_t v) {
  char digits[NUMBER_BUFFER];
  return std::string(digits, formatI32(v, digits));
}

char* formatU64Padded(std::uint64_t v, int width, char* out) {
  char digits[NUMBER_BUFFER];
  const std::size_t n = static_cast<std::size_t>(formatU64(v, digits) - digits);
  const std::size_t columns = static_cast<std::size_t>(width < 0 ? 0 : width > PADDED_WIDTH_MAX ? PADDED_WIDTH_MAX : width);
  const std::size_t pad = columns > n ? columns - n : 0;
  std::memset(out, ' ', pad);
  std::memcpy(out + pad, digits, n);
  return out + pad + n;
}

char* formatFixed6(float v, char* out) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  // Zero and one are the most frequent values of a model (weights, matrices).
  if (bits == 0) {
    std::memcpy(out, "0.000000", 8);
    return out + 8;
  }
  if (bits == 0x3F800000u) {
    std::memcpy(out, "1.000000", 8);
    return out + 8;
  }
  bool negative = (bits >> 31) != 0;
  std::uint32_t exponent = (bits >> 23) & 0xFF;
  std::uint32_t fraction = bits & 0x7FFFFF;
  *out = '-';
  out += negative ? 1 : 0;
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
  if (e >= 0) {
    out = appendBig(m, e, out);
    std::memcpy(out, ".000000", 7);
    return out + 7;
  }
  // q = m * 10^6 / 2^k rounded half to even, k = -e. The product is below
  // 2^44, so from k = 45 on it is below half a unit and q is 0.
  int k = -e;
  std::uint64_t q = 0;
  if (k < 45) {
    std::uint64_t scaled = std::uint64_t{m} * 1000000u;
    std::uint64_t half = std::uint64_t{1} << (k - 1);
    // Adding half - 1, plus one more when the truncated quotient is odd,
    // carries into the quotient exactly when round half to even goes up.
    q = (scaled + half - 1 + ((scaled >> k) & 1)) >> k;
  }
  std::uint32_t frac;
  if (q < 1000000u) {
    // Below one, like most normals, texture coordinates, weights and rotations.
    frac = static_cast<std::uint32_t>(q);
    *out++ = '0';
  } else {
    // The value is below 2^24, so the whole part fits 32 bits.
    std::uint32_t whole = static_cast<std::uint32_t>(q / 1000000u);
    frac = static_cast<std::uint32_t>(q - std::uint64_t{whole} * 1000000u);
    out = appendWhole(whole, out);
  }
  out[0] = '.';
  std::uint32_t high = frac / 10000u;
  std::uint32_t low = frac - high * 10000u;
  putPair(out + 1, high);
  putPair(out + 3, low / 100u);
  putPair(out + 5, low % 100u);
  return out + 7;
}

namespace {

char* formatDouble(double v, char* out, std::chars_format how, int precision) {
  return std::to_chars(out, out + DUMP_FLOAT_BUFFER, v, how, precision).ptr;
}

}  // namespace

char* formatGeneral6(double v, char* out) { return formatDouble(v, out, std::chars_format::general, 6); }

char* formatShowpoint6(double v, char* out) {
  // "%#g" is "%.5e" when the exponent X of that form is below -4 or above 5,
  // else "%.(5 - X)f"; infinities and NaN read as in "%g".
  char* end = formatDouble(v, out, std::chars_format::scientific, 5);
  const char* e = static_cast<const char*>(std::memchr(out, 'e', static_cast<std::size_t>(end - out)));
  if (e == nullptr) return end;
  int exponent = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
  if (exponent < -4 || exponent > 5) return end;
  end = formatDouble(v, out, std::chars_format::fixed, 5 - exponent);
  if (exponent == 5) *end++ = '.';  // the point stays even with no digit after it
  return end;
}

}  // namespace korvex
