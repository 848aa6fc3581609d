#include "app/convert_model.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/find_layout.h"
#include "app/guard.h"
#include "app/info.h"
#include "app/output_files.h"
#include "lta/document.h"
#include "ltb/dumps.h"
#include "ltb/reader.h"
#include "model/facts.h"
#include "model/layouts.h"
#include "model/model.h"
#include "model/model_check.h"
#include "platform/console.h"
#include "platform/files.h"
#include "preview/picture.h"
#include "text/byte_strings.h"

namespace korvex {

namespace {

constexpr std::string_view NO_LAYOUT_FITS_LINE =
    "No layout fits this model; korvex -info shows what each layout reads.\n";

// The picture of -preview is drawn on a thread of its own while the LTA file
// is written, when the model has threads of its own (one model); in folder
// mode, with -jobs 1 or when no thread can be started (or no memory had for
// it), it is drawn when asked for, after the LTA file: each worker is a thread
// already, and starting one more per picture cost more than drawing a small
// model. What the drawing throws is kept in the future and thrown again by
// get(), on the converting thread.
std::future<std::string> startPicture(const Model& model, const RunContext& run) {
  auto draw = [&model] { return pictureBytes(model); };
  if (run.writerThreads <= 1) return std::async(std::launch::deferred, draw);
  try {
    return std::async(std::launch::async, draw);
  } catch (...) {
    return std::async(std::launch::deferred, draw);
  }
}

// Writes the picture png of -preview at outputs.picture, and its line.
void writePicture(const OutputPaths& outputs, const std::string& png, const RunContext& run, FileResult& result,
                  Console& console) {
  writePictureFile(outputs.picture, png, run);
  console.text("Picture:                " + escapedForLine(outputs.picture) + " \n");
  result.picturePath = outputs.picture;
}

// The last lines of a model written to outputs.lta.
void printFinished(const OutputPaths& outputs, Console& console) {
  console.alert("Finished Decompiling:   " + console.shown(outputs.lta) + " \n");
  console.text(" \n");
  console.flush();
}

// The LTA file (and with preview the picture) at outputs, with the summary
// and the closing lines.
class LtaFileOutput : public ModelOutput {
 public:
  LtaFileOutput(const OutputPaths& outputs, bool preview) : outputs_(outputs), preview_(preview) {}

  void write(const Model& model, const Options& options, const RunContext& run, FileResult& result,
             Console& console) override {
    printSummary(model, options, console);
    console.text("Saving to LTA... \n");
    std::future<std::string> picture;
    if (preview_) picture = startPicture(model, run);
    writeLtaFile(outputs_, model, options, run, console);
    result.outputPath = outputs_.lta;  // written, even if the picture then cannot be
    if (preview_) writePicture(outputs_, picture.get(), run, result, console);
    console.text(" =============================== \n");
    printFinished(outputs_, console);
  }

 private:
  const OutputPaths& outputs_;
  bool preview_;
};

// The binary glTF file (and with preview the picture) at outputs. A model
// that the LTA writer cannot write whole writes no .glb either: the writers'
// check runs before a byte is written. The writer's warning line, when it
// mended anything, comes before the summary.
class GlbFileOutput : public ModelOutput {
 public:
  GlbFileOutput(const OutputPaths& outputs, bool preview) : outputs_(outputs), preview_(preview) {}

  void write(const Model& model, const Options& options, const RunContext& run, FileResult& result,
             Console& console) override {
    checkModel(model, options);
    GlbMends mends;
    writeGlbFile(outputs_, model, options, run, mends);
    result.outputPath = outputs_.lta;  // written, even if the picture then cannot be
    result.gltfMended = mends.mended();
    if (mends.any()) {
      console.alert(mends.warningLine());
      console.flush();
    }
    printSummary(model, options, console);
    if (preview_) writePicture(outputs_, pictureBytes(model), run, result, console);
    printFinished(outputs_, console);
  }

 private:
  const OutputPaths& outputs_;
  bool preview_;
};

// The document into a sink in memory, as the fuzzer and the tests convert.
class SinkOutput : public ModelOutput {
 public:
  explicit SinkOutput(TextSink& sink) : sink_(sink) {}
  void write(const Model& model, const Options& options, const RunContext& run, FileResult&,
             Console& console) override {
    printSummary(model, options, console);
    writeLtaDocument(sink_, model, options, run, console);
  }

 private:
  TextSink& sink_;
};

// Whether stop says that the layout read does not fit the model (the reader's
// and the writer's stops, which the hint follows).
bool layoutStop(const Stop& stop) { return stop.hint(); }

// The stop as printed when every layout was tried: without the hint.
Stop withoutHint(const Stop& stop) {
  return Stop(stop.message(), stop.status(), Stop::Shown::Banner, stop.recorded(), stop.raised());
}

// The line that follows the "Layout: " line when other layouts also fit.
void printAlsoFits(const std::vector<std::uint16_t>& alsoFits, Console& console) {
  if (alsoFits.empty()) return;
  console.text("Also fits: " + optionWordList(alsoFits) +
               " (another LTA file; name the option to convert with it)\n");
}

// What each layout ran into, after the line that says none fits.
void printTrials(const std::vector<LayoutTrial>& trials, Console& console) {
  for (const LayoutTrial& t : trials) {
    console.alert("  " + layoutOptionWords(t.profile) + ": " + escapedForLine(t.message) + "\n");
  }
}

int printNoLayoutFits(const LayoutChoice& choice, Console& console) {
  console.alert(ERROR_BANNER);
  console.alert("No layout fits this model:\n");
  int status = choice.trials.empty() ? EXIT_END_OF_FILE : choice.trials.front().status;
  for (const LayoutTrial& t : choice.trials) {
    if (t.status == EXIT_END_OF_FILE) status = EXIT_END_OF_FILE;
  }
  printTrials(choice.trials, console);
  console.alert(ERROR_HINT);
  console.flush();
  console.failure("No layout fits this model");
  return status;
}

// Seconds since start.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Removes the dumps of a reading that stopped (stale) that the reading that
// converted the file under another layout did not write again: the dumps
// left are those of the layout converted with.
void removeStaleDumps(const std::vector<std::string>& stale, const std::vector<std::string>& written) {
  std::unordered_set<std::string> kept;
  for (const std::string& path : written) kept.insert(fileNameKey(path));
  for (const std::string& path : stale) {
    if (kept.count(fileNameKey(path)) != 0) continue;
    std::error_code ec;
    std::filesystem::remove(toPath(path), ec);  // one that cannot be removed stays
  }
}

// One model file on its way through the conversion: what every step reads
// and what it notes.
struct ModelRun {
  const std::string& path;
  RunOptions options;  // its profile is the layout named, found or read
  const RunContext& context;
  Console& console;
  const std::string& heldText;
  ModelOutput& output;
  std::optional<ModelInput> input;
  FileResult result;
};

// Prints stop framed as the output frames a failure, and notes it.
void fail(ModelRun& run, const Stop& stop, std::uint16_t profile) {
  run.output.failureBegins(profile, run.console);
  printStop(run.console, stop);
  run.output.failureEnds(run.console);
  run.result.status = stop.status();
  run.result.message = stop.recorded();
}

// Opens the model file, once for the whole run. A file that does not open is
// told as the reader tells it ("Trying to Open", "Failed!... Closing"), then
// its stop.
bool openInput(ModelRun& run, const std::string& dumpBase) {
  std::optional<Stop> stop = runGuarded([&] {
    // The dumps are written while reading, so their folder must exist first.
    if (run.options.debug) createParentFolders(dumpBase);
    run.input.emplace(run.path, dumpBase.empty() ? run.path : dumpBase);
  });
  if (!stop) {
    run.output.opened(*run.input);
    return true;
  }
  const std::uint16_t profile = run.options.autoLayout ? 0 : run.options.profile;
  run.console.alert(run.heldText);
  if (run.output.printsReading()) {
    printTryingToOpen(run.path, profile, run.console);
    run.console.alert("Failed!... Closing\n");
  }
  fail(run, *stop, profile);
  return false;
}

// -auto: the layout trials. When they end on a stop (memory, a fault of
// korvex's own), or no layout fits, the failure is printed (after the held
// text) and false returned.
bool chooseLayoutFirst(ModelRun& run, LayoutChoice& choice) {
  run.options.profile = 0;  // game options and -view give way to the layout found
  choice = chooseLayout(*run.input, run.options, run.context, run.console.escapesNames());
  std::optional<Stop> stop = choice.stop;
  if (!stop && choice.found) {
    run.options.profile = choice.profile;
    if (run.output.printsReading()) {
      run.console.text("Layout: " + layoutName(choice.profile) + "\n");  // -info names it in its block
      printAlsoFits(choice.alsoFits, run.console);
    }
    run.output.noteAlsoFits(choice.alsoFits);
    return true;
  }
  if (!stop) stop = headerStop(*run.input, run.path);
  run.console.alert(run.heldText);
  if (stop) {
    fail(run, *stop, 0);
    return false;
  }
  run.output.failureBegins(0, run.console);
  run.result.status = printNoLayoutFits(choice, run.console);
  run.result.message = "No layout fits this model";
  run.result.noLayoutFits = true;
  run.output.failureEnds(run.console);
  return false;
}

// The lines a reading begins with: "Trying to Open", "Success... Continuing".
void printOpened(ModelRun& run) {
  printTryingToOpen(run.path, run.options.profile, run.console);
  run.console.text("Success... Continuing\n");
}

// Prints what the reader printed of a reading kept (an -auto trial's).
void printReading(ModelRun& run, const ModelReading& reading) {
  if (!run.output.printsReading()) return;
  printOpened(run);
  run.console.text(reading.printed);
}

// Reads the model under run.options, the reader's text shown as it reads.
ModelReading readAndPrint(ModelRun& run) {
  if (!run.output.printsReading()) return readModel(*run.input, run.options, run.context);
  printOpened(run);
  return readModel(*run.input, run.options, run.context, ReadingText::Shown, &run.console);
}

// Hands reading to the output; returns the stop of the reading or of the
// writing, if any, with what was read noted in the result.
std::optional<Stop> writeReading(ModelRun& run, const ModelReading& reading) {
  run.options.profile = reading.profile;
  run.result.profile = reading.profile;
  run.result.counts = countModel(reading.model, run.options);
  std::optional<Stop> stop = reading.stop;
  if (!stop) {
    run.result.incomplete = reading.incomplete;
    if (reading.incomplete && run.output.printsReading()) run.console.alert(INCOMPLETE_WARNING);
    if (run.context.placer != nullptr) run.context.placer->noteReading(reading.profile, run.result.counts);
    stop = runGuarded([&] { run.output.write(reading.model, run.options, run.context, run.result, run.console); });
  }
  if (stop && layoutStop(*stop)) {
    if (std::optional<Stop> cause = headerStop(*run.input, run.path)) {
      // An empty file or text: no layout read anything of it.
      run.result.profile = 0;
      run.result.counts = ModelCounts();
      return cause;
    }
  }
  return stop;
}

// The failure of a fallback that found no layout: the header's stop without
// the hint (every combination was tried), then the line that points to -info;
// -info itself, where that line points, lists what each layout ran into, the
// header's first.
void printNoOtherLayoutFits(ModelRun& run, const Stop& stop, const LayoutChoice& choice) {
  const std::uint16_t tried = run.result.profile;
  run.output.failureBegins(tried, run.console);
  printStop(run.console, withoutHint(stop));
  if (run.output.printsReading()) {
    run.console.alert(NO_LAYOUT_FITS_LINE);
  } else {
    run.console.alert("No layout fits this model:\n  " + layoutOptionWords(tried) + ": " +
                      escapedForLine(stop.message()) + "\n");
    printTrials(choice.trials, run.console);
  }
  run.console.flush();
  run.output.failureEnds(run.console);
  run.result.status = stop.status();
  run.result.message = stop.recorded();
  run.result.noLayoutFits = true;
}

// The fallback of a run without a game option whose model stopped (stop)
// under the header's layout (run.result.profile): the other layouts are tried
// as -auto tries them, and the first that fits converts the file, its dumps
// of -debug making way for those the header's reading wrote (headerDumps).
// When none does, the stop is printed without the hint (every combination was
// tried), then a line that points to -info, and those dumps stay.
void convertUnderAnotherLayout(ModelRun& run, const Stop& stop, const DumpRecord& headerDumps) {
  const std::uint16_t tried = run.result.profile;
  const LayoutChoice choice = chooseLayout(*run.input, run.options, run.context, run.console.escapesNames(), tried);
  if (choice.stop) {
    fail(run, *choice.stop, tried);  // the trials could not all run
    return;
  }
  if (!choice.found) {
    printNoOtherLayoutFits(run, stop, choice);
    return;
  }
  run.options.profile = choice.profile;
  if (run.output.printsReading()) {
    run.console.text("Layout: " + layoutName(choice.profile) + " (" + layoutOptionWords(choice.profile) +
                     "): the header's layout does not fit this model\n");
    printAlsoFits(choice.alsoFits, run.console);
  }
  run.output.noteAlsoFits(choice.alsoFits);
  run.result = FileResult();
  std::optional<Stop> failed;
  if (choice.reading) {
    printReading(run, *choice.reading);
    failed = writeReading(run, *choice.reading);
  } else {
    DumpRecord dumps;
    failed = writeReading(run, readAndPrint(run));
    removeStaleDumps(headerDumps.written(), dumps.written());
  }
  if (failed) fail(run, *failed, run.options.profile);
  run.result.layout = layoutName(choice.profile);
  run.result.alsoFits = choice.alsoFits;
}

}  // namespace

FileResult convertModelFile(const std::string& path, RunOptions options, const RunContext& context,
                            Console& console, const std::string& heldText, const std::string& dumpBase,
                            ModelOutput& output) {
  const auto start = std::chrono::steady_clock::now();
  ModelRun run{path, std::move(options), context, console, heldText, output, std::nullopt, FileResult()};
  LayoutChoice choice;
  if (openInput(run, dumpBase) && (!run.options.autoLayout || chooseLayoutFirst(run, choice))) {
    run.console.alert(heldText);
    // No game option: the header's layout first, then, when it does not fit, the others.
    const bool findLayout = !run.options.autoLayout && (run.options.profile & GAME_BITS) == 0;
    std::optional<DumpRecord> headerDumps;
    if (findLayout) headerDumps.emplace();
    std::optional<ModelReading> reading = std::move(choice.reading);
    if (reading) {
      printReading(run, *reading);
    } else {
      reading = readAndPrint(run);
    }
    if (std::optional<Stop> stop = writeReading(run, *reading)) {
      reading.reset();  // the fallback's trials never hold two models
      if (findLayout && layoutStop(*stop)) {
        convertUnderAnotherLayout(run, *stop, *headerDumps);
      } else {
        fail(run, *stop, run.options.profile);
      }
    }
    if (run.options.autoLayout) {
      run.result.layout = layoutName(choice.profile);
      run.result.alsoFits = choice.alsoFits;
    }
  }
  run.result.seconds = secondsSince(start);
  return run.result;
}

namespace {

// The output one input is converted into, as the run's options ask.
std::unique_ptr<ModelOutput> outputFor(const std::string& path, const RunOptions& options,
                                       const OutputPaths& outputs) {
  if (options.info) return infoOutput(path, outputs, options.preview);
  if (options.glb) return std::make_unique<GlbFileOutput>(outputs, options.preview);
  return std::make_unique<LtaFileOutput>(outputs, options.preview);
}

}  // namespace

FileResult runInputFile(const std::string& path, const RunOptions& options, const RunContext& given,
                        Console& console, const std::string& heldText, const OutputPaths& outputs,
                        const std::string& consoleFile) {
  RunContext context = given;
  // Taken before the reading: a model changed while it converts is newer than its outputs.
  if (!context.outputTime) context.outputTime = modificationTime(path);
  OutputRecorder recorder(sourceOf(path, context.outputTime, options));
  context.placer = &recorder;
  const std::unique_ptr<ModelOutput> output = outputFor(path, options, outputs);
  FileResult r = convertModelFile(path, options, context, console, heldText, outputs.dumpBase, *output);
  if (!consoleFile.empty()) writeConsoleFile(consoleFile, console.captured(), context);
  r.kept = recorder.kept();
  return r;
}

FileResult skippedResult(const std::string& path, const RunOptions& options, const OutputPaths& outputs,
                         const std::string& reason, const std::optional<RecordEntry>& recorded, bool readIt) {
  FileResult r;
  if (recorded) {
    r.profile = profileOfWords(recorded->source.layout);
    r.counts = recorded->source.counts;
  } else if (readIt) {
    RunOptions readOnly = options;
    readOnly.info = true;
    readOnly.preview = readOnly.debug = readOnly.update = false;
    Console silent(Console::Mode::Silent);
    const FileResult read = runInputFile(path, readOnly, RunContext(), silent, "", outputs);
    r.profile = read.profile;
    r.counts = read.counts;
  }
  r.message = reason;
  r.outputPath = options.info ? std::string() : outputs.lta;
  if (options.preview) r.picturePath = outputs.picture;
  return r;
}

int convertBytes(const std::uint8_t* data, std::size_t size, Options options, const RunContext& run, TextSink& sink,
                 Console& console) {
  options.debug = false;
  return convertInput(ModelInput(data, size), options, run, sink, console);
}

int convertInput(const ModelInput& input, const Options& options, const RunContext& run, TextSink& sink,
                 Console& console) {
  ModelReading reading = readModel(input, options, run, ReadingText::Shown, &console);
  std::optional<Stop> stop = reading.stop;
  if (!stop) {
    if (reading.incomplete) console.alert(INCOMPLETE_WARNING);
    Options read = options;
    read.profile = reading.profile;
    SinkOutput output(sink);
    FileResult unused;
    stop = runGuarded([&] { output.write(reading.model, read, run, unused, console); });
  }
  if (!stop) return EXIT_OK;
  printStop(console, *stop);
  return stop->status();
}

}  // namespace korvex
