// Converting one model: the model file is opened once, its layout found when
// asked (app/find_layout), the model read once (readModel) and handed to the
// output the run asks for: the LTA file, the .glb of -glb, or -info's block.
// A single run, each file of folder mode and the fuzzer's bytes go through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/model_output.h"
#include "app/output_paths.h"
#include "app/output_record.h"
#include "app/read_model.h"
#include "app/run_options.h"

namespace korvex {

class Console;
class TextSink;

// One input as the run's options ask: with -info its block, else its
// conversion into the LTA file or the .glb (and picture) at outputs. Every
// file written from it is put in place by an OutputRecorder
// (app/output_record): a file there that korvex did not write is kept (the
// result's kept), and the run's records note what was written. heldText
// (option warnings) is printed before the model's own text (after the
// "Layout: " line of -auto). With consoleFile, the console's captured text
// (folder mode) is written there after the conversion, as a dump is.
// run's outputTime is the model's time when not given.
FileResult runInputFile(const std::string& path, const RunOptions& options, const RunContext& run,
                        Console& console, const std::string& heldText, const OutputPaths& outputs,
                        const std::string& consoleFile = std::string());

// The conversion of the file at path into output: opened once (the reader's
// "Trying to Open" lines), with -auto the layout trials first; without a game
// option, a file that the header's layout does not fit is converted under the
// first other layout that fits ("Layout: NAME (WORDS): the header's layout
// does not fit this model"), its -debug dumps (named after dumpBase) making
// way for those of that layout. Every stop is printed, framed by output.
FileResult convertModelFile(const std::string& path, RunOptions options, const RunContext& run,
                            Console& console, const std::string& heldText, const std::string& dumpBase,
                            ModelOutput& output);

// The result of a model -update skipped for reason: its files as the last
// conversion wrote them, and what that conversion read, from recorded (the
// record's line of its first file), else, with readIt, from reading it
// (writing nothing), so that its card and report counts stand as a full run
// gives them.
FileResult skippedResult(const std::string& path, const RunOptions& options, const OutputPaths& outputs,
                         const std::string& reason, const std::optional<RecordEntry>& recorded, bool readIt);

// Converts a file held in memory into sink, with no files touched (dumps are
// off). Returns the exit status that a run would end with.
// The document is formatted on run.writerThreads threads.
int convertBytes(const std::uint8_t* data, std::size_t size, Options options, const RunContext& run, TextSink& sink,
                 Console& console);

// The same on input, with the dumps of -debug named after input.name() and
// placed as run says.
int convertInput(const ModelInput& input, const Options& options, const RunContext& run, TextSink& sink,
                 Console& console);

}  // namespace korvex
