// The conversions of a file and of bytes in memory through the core
// (app/core): opening the input, the -auto trials, the LTA file or the .glb as
// output, the stops printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core.h"
#include "app/run_options.h"
#include "app/output_paths.h"
#include "model/facts.h"
#include "model/stop.h"

namespace korvex {

class ByteReader;
class Console;
class Stop;
class TextSink;
struct Model;

// The LTA file (and with preview the picture) at outputs, with the closing lines.
class LtaFileOutput : public ModelOutput {
 public:
  LtaFileOutput(const OutputPaths& outputs, bool preview) : outputs_(outputs), preview_(preview) {}
  void write(const Model& model, const Options& options, FileResult& result, Console& console) override;

 private:
  const OutputPaths& outputs_;
  bool preview_;
};

// The binary glTF file (and with preview the picture) at outputs, with the
// closing lines. Written before the summary, once the LTA writer is known to
// get through the model (a model whose LTA run stops writes no .glb), and
// followed there by the writer's warning line when it mended anything.
class GlbFileOutput : public ModelOutput {
 public:
  GlbFileOutput(const OutputPaths& outputs, bool preview) : outputs_(outputs), preview_(preview) {}
  void beforeSummary(const Model& model, const Options& options, Console& console) override;
  void write(const Model& model, const Options& options, FileResult& result, Console& console) override;

 private:
  const OutputPaths& outputs_;
  bool preview_;
  std::string mended_;  // what writing the .glb mended, for the result
};

// Opens the file at path (the reader's "Trying to Open" lines) and converts it
// with convertModel into output, under the guard; the dumps of -debug are named
// after dumpBase. With read, the file is not read again: read and printed
// come from an earlier reading of the same file with the same options. With
// held, a stop that says the layout does not fit is kept there unprinted.
// A reading that stops on an empty file, or on one that can hold no header,
// stops with "PATH is empty" or "PATH is not an LTB model" instead.
FileResult convertFile(const std::string& path, Options options, Console& console, const std::string& dumpBase,
                       ModelOutput& output, const Model* read = nullptr, std::string_view printed = {},
                       std::optional<Stop>* held = nullptr);

// convertFile with the layout trials of -auto first; heldText (option
// warnings) is printed after the "Layout: " line. Without a game option, a
// file that the header's layout does not fit is converted under the first
// other layout that fits ("Layout: NAME (WORDS): the header's layout does not
// fit this model").
FileResult convertOne(const std::string& path, RunOptions options, Console& console, const std::string& heldText,
                      const std::string& dumpBase, ModelOutput& output);

// "-carms, -tron -view": the option words of profiles, comma-separated (the
// layouts that also fit, as the "Also fits: " line and folder mode's OK line
// name them).
std::string optionWordList(const std::vector<std::uint16_t>& profiles);

// Prints the stop: the error banner, its message and (for reader stops) the
// hint; a stop shown as a line is its message alone.
void printStop(Console& console, const Stop& stop);

// Converts a file held in memory into sink, with no files touched (dumps are
// off). Returns the exit status that a run would end with.
int convertBytes(const std::uint8_t* data, std::size_t size, Options options, TextSink& sink,
                 Console& console);

// The same on the bytes of in, with the dumps of -debug named after inputPath.
int convertInput(ByteReader& in, const std::string& inputPath, Options options, TextSink& sink,
                 Console& console);

}  // namespace korvex
