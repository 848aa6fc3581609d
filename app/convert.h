// The one conversion core: a single file, a file of folder mode, an -auto
// trial's model and the bytes of the fuzzer all convert through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/output_paths.h"
#include "app/options.h"
#include "model/facts.h"

namespace korvex {

class ByteReader;
class Console;
class Stop;
class TextSink;
struct Model;

struct FileResult {
  int status = 0;
  std::string message;     // on failure: the stop's recorded text (for an input that does not open, the reason)
  std::string outputPath;  // the LTA file, once written (a picture may fail after it)
  std::string picturePath;  // the PNG of -preview, on success
  std::string layout;      // with -auto: the layout chosen ("Tron 2.0 view model")
  bool incomplete = false;  // converted, but the file ends inside the last value read
  std::uint16_t profile = 0;  // the layout read (GAME_* and VIEW_MODEL bits); 0 when nothing was read
  ModelCounts counts;
  double seconds = 0;  // wall time of the file, -auto trials included
};

// Converts one file as a single run does after the options are known, with
// the layout trials of -auto first; heldText (option warnings) is printed
// after the "Layout: " line.
FileResult convertOne(const std::string& path, RunOptions options, Console& console, const std::string& heldText,
                      const OutputPaths& outputs);

// Reading, summary, writing and closing lines for one file, written to
// outputs. With read, the model is not read again: read and readerText (the
// reader's console text) come from an earlier reading of the same file with
// the same options.
FileResult convertFile(const std::string& path, RunOptions options, Console& console, const OutputPaths& outputs,
                       const Model* read = nullptr, std::string_view readerText = {});

constexpr std::string_view INCOMPLETE_WARNING =
    "Warning: the file ends inside the last value read; it is converted incomplete.\n";

// Prints the stop: the error banner, its message and (for reader stops) the
// hint; a stop shown as a line is its message alone.
void printStop(Console& console, const Stop& stop);

// Prints the summary block of counts.
void printSummary(const Model& model, const Options& options, Console& console);

// Converts a file held in memory into sink, with no files touched (dumps are
// off). Returns the exit status that a run would end with.
int convertBytes(const std::uint8_t* data, std::size_t size, Options options, TextSink& sink,
                 Console& console);

// The same on the bytes of in, with the dumps of -debug named after inputPath.
int convertInput(ByteReader& in, const std::string& inputPath, Options options, TextSink& sink,
                 Console& console);

}  // namespace korvex
