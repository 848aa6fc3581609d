// The entry of the LTB reader: file header, game detection and the sequence
// of sections.
#pragma once

#include <cstdint>
#include <string>

#include "ltb/byte_reader.h"
#include "model/model.h"
#include "model/options.h"
#include "model/run_context.h"

namespace korvex {

class Console;

// The "Trying to Open: PATH as a GAME model" line that a run begins with.
void printTryingToOpen(const std::string& path, std::uint16_t profile, Console& console);

// Reads the LTB file that in holds into model under the layout
// options.profile names, every section in file order up to the first one
// switched off; every failure is a Stop.
void readLtbBytes(ByteReader& in, Model& model, const Options& options, const RunContext& run, Console& console);

// The game that the header's version number gives (the detection rule), for
// the driver to read under when no game option names one.
std::uint16_t detectGame(ByteReader& in);

}  // namespace korvex
