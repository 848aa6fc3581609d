// PNG files decoded with the system's libpng: the pictures korvex writes and
// the screenshots a browser takes. Every chunk's CRC is checked (ancillary
// chunks too), so is the zlib stream, and nothing may follow IEND: a fault in
// the writer's framing fails the decode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvex::test {

struct DecodedPng {
  int width = 0;
  int height = 0;
  // The header as the file gives it.
  int bitDepth = 0;
  int colourType = 0;  // PNG_COLOR_TYPE_*
  bool interlaced = false;
  std::vector<std::uint8_t> rgb;      // 8-bit RGB, 3 bytes a pixel, rows from the top (alpha dropped)
  std::vector<std::string> warnings;  // what libpng warned about while reading

  std::uint32_t pixel(int x, int y) const {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(x)) * 3];
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
  }
};

// Throws std::runtime_error with libpng's message when bytes is no valid PNG file.
DecodedPng decodePng(const std::string& bytes);

}  // namespace korvex::test
