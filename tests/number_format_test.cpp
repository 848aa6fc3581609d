#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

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

TEST(FormatFixed6, MatchesPrintfOnRandomBitPatterns) {
  std::mt19937 rng(12345);
  for (int i = 0; i < 4000000; ++i) {
    float f = fromBits(static_cast<std::uint32_t>(rng()));
    if (std::isnan(f)) continue;  // printf's nan spelling is checked below
    ASSERT_EQ(fixed6(f), printf6(f)) << "bits " << std::hex << static_cast<std::uint32_t>(rng());
  }
}

TEST(FormatFixed6, MatchesPrintfNearRoundingBoundaries) {
  // Values whose seventh decimal is a 5, and their float neighbours.
  for (int n = 0; n < 200000; ++n) {
    float f = static_cast<float>((2.0 * n + 1.0) / 2e6);
    for (float g : {f, std::nextafter(f, 0.0f), std::nextafter(f, 1e9f), -f}) ASSERT_EQ(fixed6(g), printf6(g));
  }
  // Exact ties: k / 2^7 has seven decimals ending in 5.
  for (int k = -4096; k < 4096; ++k) {
    float f = static_cast<float>(k) / 128.0f;
    ASSERT_EQ(fixed6(f), printf6(f));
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
  for (const Case& c : cases) EXPECT_EQ(fixed6(c.value), c.text);
}

TEST(FormatIntegers, Extremes) {
  char b[NUMBER_BUFFER];
  EXPECT_EQ(std::string(b, formatU32(0, b)), "0");
  EXPECT_EQ(std::string(b, formatU32(4294967295u, b)), "4294967295");
  EXPECT_EQ(std::string(b, formatI32(-2147483647 - 1, b)), "-2147483648");
  EXPECT_EQ(std::string(b, formatI32(-7, b)), "-7");
  EXPECT_EQ(std::string(b, formatI32(1234567, b)), "1234567");
}

}  // namespace
}  // namespace korvex
