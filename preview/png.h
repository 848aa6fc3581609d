// PNG files of pictures.
#pragma once

#include <string>

#include "preview/preview.h"

namespace korvex {

// The picture as a PNG file: 8-bit RGB, no interlace, every row unfiltered,
// one IDAT chunk compressed by zlib at a fixed level. zlib is the same
// version in both builds, so the bytes are the same on every system.
std::string encodePng(const Picture& picture);

}  // namespace korvex
