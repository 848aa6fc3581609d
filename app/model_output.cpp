#include "app/model_output.h"

#include "app/guard.h"
#include "model/layouts.h"
#include "model/model.h"
#include "model/stop.h"
#include "platform/console.h"
#include "text/byte_strings.h"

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

void printStop(Console& console, const Stop& stop) {
  if (stop.banner()) console.alert(ERROR_BANNER);
  // One line: a path in it (an output that cannot be written) cannot end it early.
  // Under -quiet, where nothing else names the model, it begins with the model's path.
  // A message that begins with the path already (the LTA parser's PATH:LINE:COLUMN) is not named twice.
  const std::string& subject = console.subject();
  const bool namesIt = stop.message().starts_with(subject + ":");
  const std::string named = console.isQuiet() && !subject.empty() && !namesIt ? subject + ": " : "";
  console.alert(escapedForLine(named + stop.message()) + "\n");
  if (stop.hint()) console.alert(ERROR_HINT);
  console.flush();
  console.failure(stop.message());
  tellWhereStopWasRaised(stop);
}

void printSummary(const Model& model, const Options& options, Console& console) {
  console.text(" =============================== \n");
  countLine(console, "Meshes:     ", model.meshes.size());
  countLine(console, "Bones:      ", writtenBoneCount(model, options));
  countLine(console, "Animations: ", model.animations.size());
  countLine(console, "Sockets:    ", model.sockets.size());
  countLine(console, "ChildModels:", model.childModels.size());
  countLine(console, "Weight Sets:", model.weightSets.size());
  console.text(" =============================== \n");
}

std::string optionWordList(const std::vector<std::uint16_t>& profiles) {
  std::string words;
  for (std::uint16_t p : profiles) words += (words.empty() ? "" : ", ") + layoutOptionWords(p);
  return words;
}

}  // namespace korvex
