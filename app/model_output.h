// What the conversion of one model gives (FileResult) and where it goes
// (ModelOutput: the LTA file, the .glb, -info's block, a sink in memory), with
// the printing of a stop that every part of the driver shares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/facts.h"
#include "model/options.h"
#include "model/run_context.h"

namespace korvex {

class Console;
class ModelInput;
class Stop;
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
// chooses the output. The driver reads the model, prints the reading's
// console text (unless printsReading() is false) and hands it to write().
class ModelOutput {
 public:
  virtual ~ModelOutput() = default;
  // Whether the reader's console text and the "Layout: " line of -auto are
  // printed (-info prints a block of its own instead).
  virtual bool printsReading() const { return true; }
  // The model file, once it is open (before anything of it is read).
  virtual void opened(const ModelInput&) {}
  // Writes model, read under options (its layout found), and notes in result
  // what it wrote; the summary block and the closing lines are its own.
  virtual void write(const Model& model, const Options& options, const RunContext& run, FileResult& result,
                     Console& console) = 0;
  // The layouts that also fit the model, told before write.
  virtual void noteAlsoFits(const std::vector<std::uint16_t>&) {}
  // Print what comes before and after the text of a failure (profile: the
  // layout read so far); -info frames it with the head of its block.
  virtual void failureBegins(std::uint16_t profile, Console& console);
  virtual void failureEnds(Console& console);
};

// Prints the stop: the error banner, its message and (for reader stops) the
// hint; a stop shown as a line is its message alone.
void printStop(Console& console, const Stop& stop);

// Prints the summary block of the counts of model.
void printSummary(const Model& model, const Options& options, Console& console);

// "-carms, -tron -view": the option words of profiles, comma-separated (the
// layouts that also fit, as the "Also fits: " line and folder mode's OK line
// name them).
std::string optionWordList(const std::vector<std::uint16_t>& profiles);

}  // namespace korvex
