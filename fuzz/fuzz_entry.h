// The fuzz entry, shared by the fuzz target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvex {

// The layout (profile bits) that the first byte of a fuzz input picks: the
// layouts in the order of LAYOUTS, each without and with view.
std::uint16_t fuzzLayout(std::uint8_t first);

// Converts data[1..] with the layout chosen by data[0] into a memory sink that
// stops taking text past 64 MB, the document formatted on threads as a single
// run formats it; then runs -auto's trials on the same bytes and writes the
// .glb of the model (into nowhere) as -glb does. Returns the exit status of
// the LTA conversion.
int fuzzOneInput(const std::uint8_t* data, std::size_t size);

// Converts the LTB file at path as a run with -debug does (dumps beside it,
// console silent), but into a memory sink whose text is cut off once it
// passes textLimit bytes. Returns the exit status of the conversion.
int fuzzFileInput(const std::string& path, std::uint16_t profile, std::size_t textLimit);

}  // namespace korvex
