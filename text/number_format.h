// Number formatting without printf: each function writes into out and returns
// the end of what it wrote. A buffer of NUMBER_BUFFER bytes holds any result;
// the functions may write a few scratch bytes past the end they return, never
// past NUMBER_BUFFER.
#pragma once

#include <cstdint>
#include <string>

namespace korvex {

constexpr int NUMBER_BUFFER = 64;

char* formatU32(std::uint32_t v, char* out);
char* formatI32(std::int32_t v, char* out);
char* formatU64(std::uint64_t v, char* out);
// v right-aligned in width columns, spaces before it (printf's "%5llu" for
// width 5); a wider number is written whole. A width above PADDED_WIDTH_MAX
// is taken as PADDED_WIDTH_MAX, so that NUMBER_BUFFER holds the result.
constexpr int PADDED_WIDTH_MAX = 40;
char* formatU64Padded(std::uint64_t v, int width, char* out);
// The decimal digits of v as a string, for text built from pieces.
std::string decimalText(std::uint64_t v);
std::string signedText(std::int32_t v);
// Exactly what printf("%.6f", (double)v) writes: the float's binary value
// rounded half to even at the sixth decimal; "nan"/"-nan", "inf"/"-inf".
char* formatFixed6(float v, char* out);

// "%g" and "%#g" of v as printf gives them in the C locale (six significant
// digits; "%#g" keeps the trailing zeros and the point), written to out,
// which has room for DUMP_FLOAT_BUFFER bytes. Returns the end.
constexpr int DUMP_FLOAT_BUFFER = 24;
char* formatGeneral6(double v, char* out);
char* formatShowpoint6(double v, char* out);

}  // namespace korvex
