// -info: what a model file holds, printed as plain text instead of converting it.
#pragma once

#include <cstddef>
#include <string>

#include "app/convert.h"
#include "app/run_options.h"
#include "app/output_paths.h"
#include "app/output_record.h"

namespace korvex {

class Console;

// -info's flow: reads the file with the conversion core (the -auto trials
// first) and prints a block of what it holds (file, size, version, layout,
// meshes, bones, animations, sockets, child models, weight sets) instead of
// the reader's text, writing nothing but the picture of -preview at
// outputs.picture. A failure is printed after the block's head.
FileResult describeFile(const std::string& path, const RunOptions& options, Console& console,
                        const std::string& heldText, const OutputPaths& outputs);

// The block of an input that folder mode does not read (it cannot be opened,
// or its files would clash): its path and why.
void printInfoFailure(const std::string& path, const std::string& failure, Console& console);

// One input as the run's options ask: with -info its block, else its
// conversion into the LTA file (and picture) at outputs. Every file written
// from it is put in place by an OutputRecorder (app/output_record): a file
// there that korvex did not write is kept (the result's kept), and the run's
// records note what was written. With consoleFile, the console's captured
// text (folder mode) is written there after the conversion, as a dump is.
FileResult runInputFile(const std::string& path, const RunOptions& options, Console& console,
                        const std::string& heldText, const OutputPaths& outputs,
                        const std::string& consoleFile = std::string());

// The result of a model -update skipped for reason: its files as the last
// conversion wrote them, and what that conversion read, from recorded (the
// record's line of its first file), else, with readModel, from reading it
// (writing nothing), so that its card and report counts stand as a full run
// gives them.
FileResult skippedResult(const std::string& path, const RunOptions& options, const OutputPaths& outputs,
                         const std::string& reason, const std::optional<RecordEntry>& recorded, bool readModel);

// At most this many lines of the bone tree are printed.
constexpr std::size_t INFO_BONE_LINES = 200;

}  // namespace korvex
