/*
 * Runs a conversion in a fixed order: obtain the model, note its counts with the placer if there
 * is one, call beforeSummary, print the summary, call write. The model is either parsed from the
 * source's bytes or taken from a finished reading, whose console text is then replayed.
 */
#include "app/core.h"

#include <string>

#include "ltb/byte_reader.h"
#include "ltb/reader.h"
#include "model/model.h"
#include "platform/console.h"

namespace korvex {

namespace {

void countLine(Console& console, std::string_view label, std::uint64_t count) {
  console.text(label);
  console.padded(count, 5);
  console.text("\n");
  console.flush();
}

}  // namespace

void ModelOutput::failureBegins(std::uint16_t, Console&) {}

void ModelOutput::failureEnds(Console&) {}

void printSummary(const Model& model, const Options& options, Console& console) {
  console.text(" =============================== \n");
  // Labels are all 12 characters long, so the counts line up.
  countLine(console, "Meshes:     ", model.meshes.size());
  countLine(console, "Bones:      ", writtenBoneCount(model, options));
  countLine(console, "Animations: ", model.animations.size());
  countLine(console, "Sockets:    ", model.sockets.size());
  countLine(console, "ChildModels:", model.childModels.size());
  countLine(console, "Weight Sets:", model.weightSets.size());
  console.text(" =============================== \n");
}

void convertModel(const ModelSource& source, Model& model, Options& options, Console& console, ModelOutput& output,
                  FileResult& result) {
  Console silent(Console::Mode::Silent);
  Console& readConsole = output.printsReading() ? console : silent;
  // This path leaves the model parameter and result.incomplete as the caller passed them.
  if (source.read != nullptr) {
    // Read already: the console text of that reading stands in for it, the
    // summary that ends it after beforeSummary.
    std::string_view printed = source.printed;
    std::string summary;
    if (output.printsReading()) {
      Console capture(Console::Mode::Capture);
      // Rendering the summary again shows how much of the tail of printed to hold back: of 300
      // bytes ending in a 200-byte summary, 100 are replayed before beforeSummary and 200 after.
      printSummary(*source.read, options, capture);
      summary = capture.captured();
      if (printed.ends_with(summary)) {
        printed.remove_suffix(summary.size());
      } else {
        // Without a match, printed is replayed whole and nothing follows, so no summary appears
        // twice.
        summary.clear();
      }
    }
    readConsole.text(printed);
    if (options.placer != nullptr) options.placer->noteReading(options.profile, countModel(*source.read, options));
    output.beforeSummary(*source.read, options, console);
    readConsole.text(summary);
    output.write(*source.read, options, result, console);
    return;
  }
  readLtbBytes(*source.in, model, options, readConsole);
  // The last read ran past the end and no read came after it to stop the run.
  result.incomplete = source.in->endOfFile();
  if (result.incomplete) readConsole.alert(INCOMPLETE_WARNING);
  // Must follow the reading, which can add the detected game to options.profile.
  if (options.placer != nullptr) options.placer->noteReading(options.profile, countModel(model, options));
  output.beforeSummary(model, options, console);
  if (output.printsReading()) printSummary(model, options, console);
  output.write(model, options, result, console);
}

}  // namespace korvex
