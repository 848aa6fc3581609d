/*
 * Checks the two 16-bit decoders in two ways: against slow reference versions over all 65,536
 * inputs, and against a table of literal results. The table guards against a mistake shared by
 * decoder and reference. Both compare bit patterns, because == takes 0.0 and -0.0 as equal.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>

#include "model/packed_values.h"

namespace korvex {
namespace {

std::uint32_t bitsOf(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// The digit-by-digit definitions, kept apart from the decoders' closed forms:
// sixteen binary digits, then a single-precision sum of powers of two.
float positionByDigits(std::uint16_t input) {
  char d[16];
  std::uint32_t v = input;
  d[0] = '0';
  if (v >= 32768) {
    d[0] = '1';
    v -= 32768;
  }
  // A set top bit inverts the other fifteen digits. 0xFFE7 leaves 0x0018, which is 1 + 0.5, and
  // the sign makes it -1.5.
  for (int i = 1; i < 16; ++i) {
    std::uint32_t p = 1u << (15 - i);
    if (v >= p) {
      v -= p;
      d[i] = d[0] == '1' ? '0' : '1';
    } else {
      d[i] = d[0] == '1' ? '1' : '0';
    }
  }
  float acc = 0.0f;
  for (int i = 1; i < 16; ++i) {
    if (d[i] == '1') acc += static_cast<float>(std::ldexp(1.0, 11 - i));
  }
  // Multiplying keeps the sign of zero: 0xFFFF sums to 0 and becomes -0.0.
  if (d[0] == '1') acc *= -1.0f;
  return acc;
}

float rotationByDigits(std::uint16_t input) {
  char d[16];
  std::uint32_t v = input;
  for (int i = 0; i < 16; ++i) {
    std::uint32_t p = 1u << (15 - i);
    d[i] = '0';
    if (v >= p) {
      d[i] = '1';
      v -= p;
    }
  }
  float acc = 0.0f;
  for (int i = 1; i < 16; ++i) {
    if (d[i] == '1') acc += static_cast<float>(std::ldexp(1.0, -i));
  }
  // The top digit weighs -1 and nothing is inverted: 0xC000 is 0.5 - 1 = -0.5.
  if (d[0] == '1') acc -= 1.0f;
  return acc;
}

TEST(PackedValues, EveryInputMatchesTheDigitDefinitionBitForBit) {
  // The counter is wider than the input, as a 16-bit one would wrap at 0xFFFF and never end the
  // loop. ASSERT stops at the first mismatch.
  for (std::uint32_t v = 0; v <= 0xFFFF; ++v) {
    auto u = static_cast<std::uint16_t>(v);
    ASSERT_EQ(bitsOf(decodePackedPosition(u)), bitsOf(positionByDigits(u))) << "position input " << v;
    ASSERT_EQ(bitsOf(decodePackedRotation(u)), bitsOf(rotationByDigits(u))) << "rotation input " << v;
  }
}

TEST(PackedValues, KnownValues) {
  struct Row {
    std::uint16_t input;
    float position;
    float rotation;
  };
  const Row rows[] = {
      {0x0000, 0.0f, 0.0f},
      {0x0001, 0.0625f, 0.000030517578125f},
      {0x0010, 1.0f, 0.00048828125f},
      {0x0018, 1.5f, 0.000732421875f},
      {0x4000, 1024.0f, 0.5f},
      {0x7FFF, 2047.9375f, 0.999969482421875f},
      {0x8000, -2047.9375f, -1.0f},
      {0x8001, -2047.875f, -0.999969482421875f},
      {0xC000, -1023.9375f, -0.5f},
      {0xFFE7, -1.5f, -0.000762939453125f},
      {0xFFFE, -0.0625f, -0.00006103515625f},
      {0xFFFF, -0.0f, -0.000030517578125f},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(bitsOf(decodePackedPosition(r.input)), bitsOf(r.position)) << std::hex << r.input;
    EXPECT_EQ(bitsOf(decodePackedRotation(r.input)), bitsOf(r.rotation)) << std::hex << r.input;
  }
  // Only the position form has a negative zero.
  EXPECT_TRUE(std::signbit(decodePackedPosition(0xFFFF)));
  EXPECT_FALSE(std::signbit(decodePackedPosition(0x0000)));
  EXPECT_FALSE(std::signbit(decodePackedRotation(0x0000)));
}

}  // namespace
}  // namespace korvex
