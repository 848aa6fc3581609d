// The fuzz entry, shared by the fuzz target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex {

// Converts data[1..] with the layout chosen by data[0] into a memory sink that
// stops taking text past 64 MB. Returns the exit status of the conversion.
int fuzzOneInput(const std::uint8_t* data, std::size_t size);

}  // namespace korvex
