/*
 * Turns the text of one number into a float or a 64-bit whole number, and finds the lowest float
 * that shares another's printed form. readF32 tries the in-line readWriterFloat first and leaves
 * every other spelling to std::from_chars. Both readers must use up the whole text, and answer
 * with a NumberRead from which the tokens choose their message. The search compares floats by
 * their printed text, through sameText.
 */
#include "parse/numbers.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "text/number_format.h"

namespace korvex {

namespace {

bool sameText(float a, float b) {
  char x[NUMBER_BUFFER];
  char y[NUMBER_BUFFER];
  const char* xe = formatFixed6(a, x);
  const char* ye = formatFixed6(b, y);
  return xe - x == ye - y && std::memcmp(x, y, static_cast<std::size_t>(xe - x)) == 0;
}

// Folds the case of text alone, so word must be given in lower case.
bool equalsAnyCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

// value is set only when the result is Ok.
NumberRead readF32(std::string_view text, float& value) {
  const char* p = text.data();
  const char* end = p + text.size();
  if (readWriterFloat(p, end, value)) return NumberRead::Ok;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  // The sign is taken by hand because from_chars accepts no plus; a second sign, as in "+-1", is
  // refused here.
  if (p == end || *p == '-' || *p == '+') return NumberRead::NotANumber;
  const std::string_view rest(p, static_cast<std::size_t>(end - p));
  if (equalsAnyCase(rest, "nan")) {
    value = std::copysign(std::numeric_limits<float>::quiet_NaN(), negative ? -1.0f : 1.0f);
    return NumberRead::Ok;
  }
  if (equalsAnyCase(rest, "inf") || equalsAnyCase(rest, "infinity")) {
    value = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return NumberRead::Ok;
  }
  // from_chars would also read its own spellings of infinity and NaN, so only a digit or a point
  // may start what reaches it.
  if (!((*p >= '0' && *p <= '9') || *p == '.')) return NumberRead::NotANumber;
  float f = 0.0f;
  const std::from_chars_result r = std::from_chars(p, end, f, std::chars_format::general);
  // Tested before the range, so that "1e99x" is not a number rather than one out of range.
  if (r.ptr != end) return NumberRead::NotANumber;
  if (r.ec == std::errc::result_out_of_range) {
    // Past the float range, or below its smallest value (which is zero).
    double d = 0.0;
    const std::from_chars_result wide = std::from_chars(p, end, d, std::chars_format::general);
    // The float parse reports too large and too small alike, so the double tells them apart: 1e-60
    // becomes zero, 1e60 is out of range. Where the double fails too, the exponent's sign decides,
    // as for 1e-999.
    const bool tooSmall = wide.ec == std::errc() ? std::fabs(d) < 1.0 : rest.find_first_of("eE") != std::string_view::npos &&
                                                                         rest[rest.find_first_of("eE") + 1] == '-';
    if (!tooSmall) return NumberRead::OutOfRange;
    f = 0.0f;
  } else if (r.ec != std::errc()) {
    return NumberRead::NotANumber;
  }
  value = negative ? -f : f;
  return NumberRead::Ok;
}

// A text such as "12x" is refused after value has taken 12, so value counts only on Ok.
NumberRead readI64(std::string_view text, std::int64_t& value) {
  const char* p = text.data();
  const char* end = p + text.size();
  if (p < end && *p == '+') ++p;
  if (p == end || *p == '+') return NumberRead::NotANumber;
  const std::from_chars_result r = std::from_chars(p, end, value);
  if (r.ptr != end) return NumberRead::NotANumber;
  if (r.ec == std::errc::result_out_of_range) return NumberRead::OutOfRange;
  return r.ec == std::errc() ? NumberRead::Ok : NumberRead::NotANumber;
}

// Smallest means nearest zero: 1e-7 prints as 0.000000 and gives 0. NaN and the infinities come
// back unchanged.
float smallestWithSameText(float v) {
  if (!std::isfinite(v)) return v;
  std::uint32_t high;
  std::memcpy(&high, &v, 4);
  const std::uint32_t sign = high & 0x80000000u;
  high &= 0x7FFFFFFFu;
  std::uint32_t low = 0;
  // The floats of one sign print in the order of their bits: the first bits
  // in [low, high] that print as v does.
  while (low < high) {
    // high always prints as v does, and mid is below it, so each turn narrows the range, in at
    // most 31 turns.
    const std::uint32_t mid = low + (high - low) / 2;
    const std::uint32_t bits = mid | sign;
    float f;
    std::memcpy(&f, &bits, 4);
    if (sameText(f, v)) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  const std::uint32_t bits = low | sign;
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace korvex
