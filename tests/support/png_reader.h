// A test-side PNG reader: enough of the format to check the pictures korvex
// writes and the screenshots a browser takes (8-bit RGB or RGBA, no
// interlace, every filter type). It checks every chunk's CRC on its own, so
// it also checks the writer's framing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvex::test {

struct DecodedPng {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows from the top (alpha dropped)
  std::vector<std::string> chunks;  // chunk types in file order

  std::uint32_t pixel(int x, int y) const {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(x)) * 3];
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
  }
};

// Throws std::runtime_error saying what is wrong when bytes is no PNG file
// of that kind.
DecodedPng decodePng(const std::string& bytes);

}  // namespace korvex::test
