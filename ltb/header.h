// The entry of the LTB reader: file header, game detection and the sequence
// of sections.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/options.h"
#include "ltb/input.h"
#include "model/model.h"

namespace korvex {

class Console;

// Reads the file at path into model. Returns true only when the file cannot
// be opened (after printing "Failed!... Closing"); every other failure is a
// Stop. Adds the detected game to options.profile when none was named.
bool readLtbFile(const std::string& path, Model& model, Options& options, Console& console);

// Loads a regular file whole; false when it cannot be opened or read.
bool loadLtbFile(const std::string& path, std::vector<std::uint8_t>& bytes);

// The same, on a file already in memory; prints no "Trying to Open" lines.
void readLtbBytes(ByteReader& in, Model& model, Options& options, Console& console);

// The game that the header's version number gives (the detection rule).
std::uint16_t detectGame(ByteReader& in);

// The animation-binding block after the socket section.
void readAnimationBindings(ByteReader& in, Model& model, const Options& options, Console& console);

}  // namespace korvex
