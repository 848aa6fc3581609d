// Byte strings of the model as text: names hold the file's bytes, zero bytes
// included, and some places show them only up to the first zero.
#pragma once

#include <string_view>

namespace korvex {

// The bytes of s up to its first zero byte.
inline std::string_view upToZero(std::string_view s) {
  std::size_t z = s.find('\0');
  return z == std::string_view::npos ? s : s.substr(0, z);
}

}  // namespace korvex
