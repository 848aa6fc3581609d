// The fuzz entry, shared by the fuzz target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/options.h"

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

// The options of an LTA fuzz input: the layout its first byte picks
// (fuzzLayout) and the section switches of its second, a bit each turning
// one off: 0 -no_lods, 1 -no_anims, 2 -no_sockets, 3 -no_child, 4 -no_wsets,
// 5 -no_bones.
Options fuzzParseOptions(std::uint8_t layout, std::uint8_t switches);

// Parses data[2..] as an LTA document under those options. A model that
// parses is written (into a memory sink of 64 MB), and that text parsed and
// written again must be the same, byte for byte: a difference aborts. Returns
// 0, or the status of the stop the first parse or write ended with.
int fuzzParseInput(const std::uint8_t* data, std::size_t size);

// The LTA fuzz input of an LTB file: the two option bytes, then the document
// korvex writes of the file under those options; empty when it does not
// convert.
std::vector<std::uint8_t> ltaFuzzSeed(const std::vector<std::uint8_t>& ltb, std::uint8_t layout, std::uint8_t switches);

}  // namespace korvex
