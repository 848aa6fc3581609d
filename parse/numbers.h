// Numbers of the LTA text as values: the writer's "%.6f" floats and whole
// numbers, and what a person types (1, 1.0, -0.5e-3, +2, nan, -inf).
#pragma once

#include <cstdint>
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

// A whole number in decimal, with an optional sign.
NumberRead readI64(std::string_view text, std::int64_t& value);

// The smallest float of v's sign that the writer prints as it prints v: the
// bottom of the interval of floats one "%.6f" text stands for.
float smallestWithSameText(float v);

}  // namespace korvex
