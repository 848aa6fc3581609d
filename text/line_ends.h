// The one Windows line-end expansion of every text output (the LTA file, the
// dumps, the console and the console files): each "\n" stored as "\r\n".
#pragma once

#include <cstddef>

namespace korvex {

// Copies data to out with every "\n" turned into "\r\n" and returns the
// length written; out has room for 2 x size bytes.
std::size_t expandLineEnds(const char* data, std::size_t size, char* out);

}  // namespace korvex
