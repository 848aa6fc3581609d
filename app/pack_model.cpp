#include "app/pack_model.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "app/guard.h"
#include "app/info.h"
#include "app/input_file.h"
#include "app/output_files.h"
#include "app/output_record.h"
#include "model/facts.h"
#include "model/layouts.h"
#include "model/model.h"
#include "model/stop.h"
#include "platform/console.h"
#include "platform/files.h"
#include "preview/picture.h"
#include "text/byte_strings.h"

namespace korvex {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The whole document at path: one read of the open file.
std::string readDocument(const std::string& path) {
  InputFile input(path);
  std::string text(static_cast<std::size_t>(input.size()), '\0');
  const std::size_t got = text.empty() ? 0 : std::fread(text.data(), 1, text.size(), input.file());
  if (got != text.size()) {
    if (std::ferror(input.file())) throw fileStop(FileStep::Open, path, systemReason(errno));
    text.resize(got);  // the file shrank while it was read: what it holds now
  }
  return text;
}

// The model the document holds, as the reader would have read it from the
// LTB file the document was written from.
Model parseDocument(const std::string& text, const std::string& path, const RunOptions& options) {
  (void)text;
  (void)options;
  throw Stop(path + ": packing is not built yet", EXIT_KORVEX_FAILED, Stop::Shown::Banner);
}

// The LTB file of model in the layout of options.profile.
std::string packModel(const Model& model, const RunOptions& options) {
  (void)model;
  (void)options;
  throw Stop("packing is not built yet", EXIT_KORVEX_FAILED, Stop::Shown::Banner);
}

// The name the refusal of an output suggests instead: NAME.packed.ltb.
std::string packedNameFor(const std::string& output) {
  const bool ltb = asciiLowerCase(output).ends_with(".ltb");
  return (ltb ? output.substr(0, output.size() - 4) : output) + ".packed.ltb";
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void pack(const std::string& path, const RunOptions& options, const RunContext& run, Console& console,
          const OutputPaths& outputs, FileResult& result) {
  if (!options.info) console.text("Packing:                " + escapedForLine(path) + " \n");
  const std::string text = readDocument(path);
  const Model model = parseDocument(text, path, options);
  result.profile = options.profile;
  result.counts = countModel(model, options);
  if (options.info) {
    printLtaInfo(path, text.size(), model, options, console);
    return;
  }
  printSummary(model, options, console);
  console.text("Saving to LTB... \n");
  const std::string bytes = packModel(model, options);
  writeWholeFile(outputs.lta, bytes, outputs.followLtaLink ? AtLink::Follow : AtLink::Replace, FileStep::WriteLtb,
                 run.outputTime, run.placer);
  result.outputPath = outputs.lta;
  if (options.preview) {
    writePictureFile(outputs.picture, pictureBytes(model), run);
    console.text("Picture:                " + escapedForLine(outputs.picture) + " \n");
    result.picturePath = outputs.picture;
  }
  console.alert("Finished Packing:       " + console.shown(outputs.lta) + " \n");
  console.text(" \n");
  console.flush();
}

}  // namespace

bool isLtaDocument(const std::string& path) {
  std::FILE* file = openFile(path, "rb");
  if (file == nullptr) return false;
  // Blanks before the document are few in any file a person or a tool writes;
  // 4 KiB of them is more than enough to tell.
  char head[4096];
  const std::size_t n = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  std::size_t i = 0;
  while (i < n && isBlank(head[i])) ++i;
  return std::string_view(head + i, n - i).starts_with(LTA_DOCUMENT_START);
}

std::string packOptionRefusal(const RunOptions& options) {
  if ((options.profile & GAME_BITS) == 0) {
    return "Packing an LTA document needs the game whose layout to write: give -roe, -tron (-satk) or -carms, "
           "with -view for a view model";
  }
  if (options.glb) return "-glb converts an LTB model; an LTA document is packed into an LTB file";
  if (options.autoLayout) return "-auto finds the layout of an LTB model; to pack an LTA document, name the game";
  return std::string();
}

std::string packOutputRefusal(const std::string& output) {
  const OutputStanding standing = standingOf(output);
  if (standing.standing != Standing::Changed && standing.standing != Standing::Unrecorded) return std::string();
  return "Not replacing " + output + ": korvex did not write it (it may be the game's own model); give -o " +
         packedNameFor(output) + " or -out DIR";
}

FileResult runPackFile(const std::string& path, const RunOptions& options, const RunContext& given, Console& console,
                       const OutputPaths& outputs) {
  const auto start = std::chrono::steady_clock::now();
  RunContext run = given;
  if (!run.outputTime) run.outputTime = modificationTime(path);
  OutputRecorder recorder(sourceOf(path, run.outputTime, options));
  run.placer = &recorder;
  FileResult result;
  if (std::optional<Stop> stop = runGuarded([&] { pack(path, options, run, console, outputs, result); })) {
    printStop(console, *stop);
    result.status = stop->status();
    result.message = stop->recorded();
    result.outputPath.clear();
  }
  result.kept = recorder.kept();
  result.seconds = secondsSince(start);
  return result;
}

}  // namespace korvex
