// The one conversion core: a single file, a file of folder mode, the model an
// -auto trial read and the bytes of the fuzzer all go through convertModel,
// which reads the model, prints its summary and hands it to the output the
// caller chose (the LTA writer, -info's block, a sink in memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/options.h"
#include "app/output_paths.h"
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

constexpr std::string_view INCOMPLETE_WARNING =
    "Warning: the file ends inside the last value read; it is converted incomplete.\n";

// What a conversion makes of the model it read: the seam where the caller
// chooses the output.
class ModelOutput {
 public:
  virtual ~ModelOutput() = default;
  // Whether the reader's console text, the "Layout: " line of -auto and the
  // summary block are printed (-info prints a block of its own instead).
  virtual bool printsReading() const { return true; }
  // Writes model, read under options (its layout found), and notes in result
  // what it wrote.
  virtual void write(const Model& model, const Options& options, FileResult& result, Console& console) = 0;
  // Print what comes before and after the text of a failure (profile: the
  // layout read so far); -info frames it with the head of its block.
  virtual void failureBegins(std::uint16_t profile, Console& console);
  virtual void failureEnds(Console& console);
};

// The LTA file (and with preview the picture) at outputs, with the closing lines.
class LtaFileOutput : public ModelOutput {
 public:
  LtaFileOutput(const OutputPaths& outputs, bool preview) : outputs_(outputs), preview_(preview) {}
  void write(const Model& model, const Options& options, FileResult& result, Console& console) override;

 private:
  const OutputPaths& outputs_;
  bool preview_;
};

// Where convertModel takes the model from: the bytes of in, or a model read
// already (by the -auto trial) with the reader's console text it printed.
struct ModelSource {
  ByteReader* in = nullptr;
  const Model* read = nullptr;
  std::string_view readerText;
};

// The one conversion: reads source into model under options (the reader's
// console text to console, unless output prints no reading), prints the
// summary and hands the model to output. Stops go to the caller's guard;
// result.incomplete says the bytes ended inside the last value read.
void convertModel(const ModelSource& source, Model& model, Options& options, Console& console, ModelOutput& output,
                  FileResult& result);

// Opens the file at path (the reader's "Trying to Open" lines) and converts it
// with convertModel into output, under the guard; the dumps of -debug are named
// after dumpBase. With read, the file is not read again: read and readerText
// come from an earlier reading of the same file with the same options.
FileResult convertFile(const std::string& path, Options options, Console& console, const std::string& dumpBase,
                       ModelOutput& output, const Model* read = nullptr, std::string_view readerText = {});

// convertFile with the layout trials of -auto first; heldText (option
// warnings) is printed after the "Layout: " line.
FileResult convertOne(const std::string& path, RunOptions options, Console& console, const std::string& heldText,
                      const std::string& dumpBase, ModelOutput& output);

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
