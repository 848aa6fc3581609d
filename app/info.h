// -info: what a model file holds, printed as plain text instead of converting it.
#pragma once

#include <cstdint>
#include <string>

#include "app/convert.h"
#include "app/options.h"
#include "app/output_paths.h"
#include "model/model.h"

namespace korvex {

class Console;

// What -info shows of the file itself besides the model.
struct InfoFile {
  std::string path;
  bool opened = false;
  std::uint64_t size = 0;
  bool hasVersion = false;  // the file is long enough to hold the header's version number
  std::uint16_t version = 0;
};

// Opens path to take its size and the header's version number; nothing else is read.
InfoFile probeInfoFile(const std::string& path);

// The block's first lines: file, size, version and the layout (profile; none
// when no game bit is set, as before the header was read).
void printInfoHead(const InfoFile& file, std::uint16_t profile, Console& console);

// The rest of the block: meshes, bones, animations, sockets, child models and
// weight sets of model as read with options.
void printInfoBody(const Model& model, const Options& options, Console& console);

// -info's flow: reads the file with the conversion core (the -auto trials
// first), prints the block of what it holds instead of the reader's text and
// writes nothing but the picture of -preview at outputs.picture.
FileResult describeFile(const std::string& path, const RunOptions& options, Console& console,
                        const std::string& heldText, const OutputPaths& outputs);

// One input as the run's options ask: with -info its block, else its
// conversion into the LTA file (and picture) at outputs.
FileResult runInputFile(const std::string& path, const RunOptions& options, Console& console,
                        const std::string& heldText, const OutputPaths& outputs);

// At most this many lines of the bone tree are printed.
constexpr std::size_t INFO_BONE_LINES = 200;

}  // namespace korvex
