#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "text/number_format.h"

namespace korvex {
namespace {

std::string fixed6(float v) {
  char b[NUMBER_BUFFER];
  return std::string(b, formatFixed6(v, b));
}

std::string printf6(float v) {
  char b[128];
  std::snprintf(b, sizeof b, "%.6f", static_cast<double>(v));
  return b;
}

float fromBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The bit pattern of a value that fails, so that the case can be rebuilt: the
// double's 64 bits, and the float's 32 where the value is a float (the double
// is then that float widened, as the formatters and printf receive it).
std::string bitsOf(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  char b[64];
  std::snprintf(b, sizeof b, "double bits 0x%016llx", static_cast<unsigned long long>(bits));
  return b;
}

std::string bitsOf(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  char b[32];
  std::snprintf(b, sizeof b, "float bits 0x%08x, ", static_cast<unsigned>(bits));
  return b + bitsOf(static_cast<double>(f));
}

TEST(FormatFixed6, MatchesPrintfOnRandomBitPatterns) {
  std::mt19937 rng(12345);
  for (int i = 0; i < 4000000; ++i) {
    float f = fromBits(static_cast<std::uint32_t>(rng()));
    if (std::isnan(f)) continue;  // printf's nan spelling is checked below
    ASSERT_EQ(fixed6(f), printf6(f)) << bitsOf(f);
  }
}

TEST(FormatFixed6, MatchesPrintfNearRoundingBoundaries) {
  // Values whose seventh decimal is a 5, and their float neighbours.
  for (int n = 0; n < 200000; ++n) {
    float f = static_cast<float>((2.0 * n + 1.0) / 2e6);
    for (float g : {f, std::nextafter(f, 0.0f), std::nextafter(f, 1e9f), -f}) {
      ASSERT_EQ(fixed6(g), printf6(g)) << bitsOf(g);
    }
  }
  // Exact ties: k / 2^7 has seven decimals ending in 5.
  for (int k = -4096; k < 4096; ++k) {
    float f = static_cast<float>(k) / 128.0f;
    ASSERT_EQ(fixed6(f), printf6(f)) << bitsOf(f);
  }
}

TEST(FormatFixed6, SpecialValues) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, "0.000000"},
      {-0.0f, "-0.000000"},
      {1.0f, "1.000000"},
      {0.1f, "0.100000"},
      {250.5f, "250.500000"},
      {-1e-9f, "-0.000000"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
      {-std::numeric_limits<float>::quiet_NaN(), "-nan"},
      {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440.000000"},
      {std::numeric_limits<float>::denorm_min(), "0.000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(fixed6(c.value), c.text) << bitsOf(c.value);
}

// The dumps' "%g" and "%#g" without printf: every float (NaN included, as
// printf spells it here) and the values where the rounding moves the exponent
// across the border between the fixed and the exponent form. One band is
// held to the C rule instead: between 999999.5 and 10^6 "%#g" rounds up to
// 1.00000e+06, where this C library prints "1.e+06".
TEST(DumpFloats, MatchPrintfGeneralAndShowpoint) {
  auto general = [](float f) {
    char b[DUMP_FLOAT_BUFFER];
    return std::string(b, formatGeneral6(static_cast<double>(f), b));
  };
  auto showpoint = [](float f) {
    char b[DUMP_FLOAT_BUFFER];
    return std::string(b, formatShowpoint6(static_cast<double>(f), b));
  };
  // Empty when both forms match printf; else what each side wrote.
  auto differences = [&](float f) {
    char theirs[64];
    std::snprintf(theirs, sizeof theirs, "%g", static_cast<double>(f));
    if (general(f) != theirs) return "%g gave " + general(f) + ", printf " + theirs;
    if (std::fabs(f) >= 999999.5f && std::fabs(f) < 1e6f) return std::string();
    std::snprintf(theirs, sizeof theirs, "%#g", static_cast<double>(f));
    if (showpoint(f) != theirs) return "%#g gave " + showpoint(f) + ", printf " + theirs;
    return std::string();
  };
  std::mt19937 rng(54321);
  for (int i = 0; i < 1000000; ++i) {
    std::uint32_t bits = static_cast<std::uint32_t>(rng());
    const float f = fromBits(bits);
    ASSERT_EQ(differences(f), "") << bitsOf(f);
  }
  for (float border : {1e-5f, 1e-4f, 1e-3f, 1.0f, 10.0f, 1e5f, 1e6f, 1e7f}) {
    for (float f : {border, std::nextafter(border, 0.0f), std::nextafter(border, 1e30f), border * 0.9999995f,
                    border * 0.99999949f, border * 1.0000005f}) {
      ASSERT_EQ(differences(f), "") << bitsOf(f);
      ASSERT_EQ(differences(-f), "") << bitsOf(-f);
    }
  }
  struct Case {
    float value;
    const char* general;
    const char* showpoint;
  } cases[] = {
      {0.0f, "0", "0.00000"},
      {-0.0f, "-0", "-0.00000"},
      {123456.0f, "123456", "123456."},
      {99999.96f, "100000", "100000."},
      {999999.6f, "1e+06", "1.00000e+06"},
      {-999999.94f, "-1e+06", "-1.00000e+06"},
      {0.000099999996f, "0.0001", "0.000100000"},
      {-std::numeric_limits<float>::infinity(), "-inf", "-inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(general(c.value), c.general) << bitsOf(c.value);
    EXPECT_EQ(showpoint(c.value), c.showpoint) << bitsOf(c.value);
  }
}

TEST(FormatIntegers, Extremes) {
  char b[NUMBER_BUFFER];
  EXPECT_EQ(std::string(b, formatU32(0, b)), "0");
  EXPECT_EQ(std::string(b, formatU32(4294967295u, b)), "4294967295");
  EXPECT_EQ(std::string(b, formatI32(-2147483647 - 1, b)), "-2147483648");
  EXPECT_EQ(std::string(b, formatI32(-7, b)), "-7");
  EXPECT_EQ(std::string(b, formatI32(1234567, b)), "1234567");
}

// 64-bit and padded integers (the dumps' file positions, the summary's
// counts) as printf writes "%llu" and "%*llu": every digit count on both
// sides of its edge, the 32-bit edge, widths below, at and above the digits.
TEST(FormatIntegers, U64AndPaddedMatchPrintf) {
  std::vector<std::uint64_t> values = {0, 4294967295ull, 4294967296ull, 18446744073709551615ull};
  for (std::uint64_t p = 1; p <= 1000000000000000000ull; p *= 10) {
    values.insert(values.end(), {p - 1, p, p + 1, 9 * p});
  }
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) values.push_back(rng() >> (rng() % 64));
  for (std::uint64_t v : values) {
    char b[NUMBER_BUFFER];
    char expected[128];
    std::snprintf(expected, sizeof expected, "%llu", static_cast<unsigned long long>(v));
    ASSERT_EQ(std::string(b, formatU64(v, b)), expected) << v;
    for (int width : {0, 1, 5, 19, 20, 21, PADDED_WIDTH_MAX}) {
      std::snprintf(expected, sizeof expected, "%*llu", width, static_cast<unsigned long long>(v));
      ASSERT_EQ(std::string(b, formatU64Padded(v, width, b)), expected) << v << " in " << width;
    }
  }
  // A wider request stays within the buffer: it is PADDED_WIDTH_MAX columns.
  char b[NUMBER_BUFFER];
  EXPECT_EQ(std::string(b, formatU64Padded(42, 1000, b)), std::string(PADDED_WIDTH_MAX - 2, ' ') + "42");
  EXPECT_EQ(std::string(b, formatU64Padded(42, -3, b)), "42");
}

}  // namespace
}  // namespace korvex
