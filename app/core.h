// The one conversion core: a single file, a file of folder mode, every -auto
// trial and the bytes of the fuzzer go through convertModel, which reads the
// model, prints its summary and hands it to the output the caller chose (the
// LTA file or the .glb of -glb, -info's block, a sink in memory, a trial's
// discarding sink).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/facts.h"
#include "model/options.h"

namespace korvex {

class ByteReader;
class Console;
struct Model;

// An output that was not korvex's, kept before the new one took its place.
struct KeptFile {
  std::string output;  // the path written
  std::string kept;    // where the file that was there is now
  bool recorded;       // the record named it: it was changed after korvex wrote it
};

struct FileResult {
  int status = 0;
  std::string message;     // on failure: the stop's recorded text (for an input that does not open, the reason)
  std::string outputPath;  // the LTA file, once written (a picture may fail after it)
  std::string picturePath;  // the PNG of -preview, on success
  std::string layout;      // with -auto, or when the header's layout did not fit: the layout chosen ("Tron 2.0 view model")
  std::vector<std::uint16_t> alsoFits;  // the other layouts that fit and write another LTA text, one per text, in the order tried
  bool noLayoutFits = false;  // failed after every layout was tried
  bool incomplete = false;  // converted, but the file ends inside the last value read
  std::string gltfMended;   // with -glb: what the glTF writer mended ("2 normals normalized"), or ""
  std::uint16_t profile = 0;  // the layout read (GAME_* and VIEW_MODEL bits); 0 when nothing was read
  ModelCounts counts;
  std::vector<KeptFile> kept;  // outputs that were not korvex's, kept under another name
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
  // Called with the model read, before the summary block is printed (the
  // glTF file is written there, so that its warning line comes before it).
  virtual void beforeSummary(const Model&, const Options&, Console&) {}
  // Writes model, read under options (its layout found), and notes in result
  // what it wrote.
  virtual void write(const Model& model, const Options& options, FileResult& result, Console& console) = 0;
  // Print what comes before and after the text of a failure (profile: the
  // layout read so far); -info frames it with the head of its block.
  virtual void failureBegins(std::uint16_t profile, Console& console);
  // The layouts that also fit the model, told before write.
  virtual void noteAlsoFits(const std::vector<std::uint16_t>&) {}
  virtual void failureEnds(Console& console);
};

// Where convertModel takes the model from: the bytes of in, or a model read
// already (by the -auto trial) with the console text that reading printed
// (the reader's text and the summary).
struct ModelSource {
  ByteReader* in = nullptr;
  const Model* read = nullptr;
  std::string_view printed;
};

// The one conversion: reads source into model under options (the reader's
// console text and the summary to console, unless output prints no reading)
// and hands the model to output. Stops go to the caller's guard;
// result.incomplete says the bytes ended inside the last value read.
void convertModel(const ModelSource& source, Model& model, Options& options, Console& console, ModelOutput& output,
                  FileResult& result);

// Prints the summary block of counts.
void printSummary(const Model& model, const Options& options, Console& console);

}  // namespace korvex
