#include "app/convert.h"

#include <chrono>
#include <future>
#include <optional>

#include "app/auto_layout.h"
#include "app/core.h"
#include "app/guard.h"
#include "app/input_file.h"
#include "app/output_files.h"
#include "lta/document.h"
#include "lta/text_sink.h"
#include "ltb/header.h"
#include "ltb/input.h"
#include "model/facts.h"
#include "model/layouts.h"
#include "model/model.h"
#include "platform/console.h"
#include "preview/picture.h"
#include "text/byte_strings.h"

namespace korvex {

namespace {

int printNoLayoutFits(const LayoutChoice& choice, Console& console) {
  console.alert(ERROR_BANNER);
  console.alert("No layout fits this model:\n");
  int status = choice.trials.empty() ? EXIT_END_OF_FILE : choice.trials.front().status;
  for (const LayoutTrial& t : choice.trials) {
    console.alert("  " + layoutOptionWords(t.profile) + ": " + escapedForLine(t.message) + "\n");
    if (t.status == EXIT_END_OF_FILE) status = EXIT_END_OF_FILE;
  }
  console.alert(ERROR_HINT);
  console.flush();
  console.failure("No layout fits this model");
  return status;
}

// The picture of -preview is drawn on a thread of its own while the LTA file
// is written, when the model has threads of its own (one model); in folder
// mode, with -jobs 1 or when no thread can be started (or no memory had for
// it), it is drawn when asked for, after the LTA file: each worker is a thread
// already, and starting one more per picture cost more than drawing a small
// model. What the drawing throws is kept in the future and thrown again by
// get(), on the converting thread.
std::future<std::string> startPicture(const Model& model, const Options& options) {
  auto draw = [&model] { return pictureBytes(model); };
  if (options.writerThreads <= 1) return std::async(std::launch::deferred, draw);
  try {
    return std::async(std::launch::async, draw);
  } catch (...) {
    return std::async(std::launch::deferred, draw);
  }
}

// The document into a sink in memory, as the fuzzer and the tests convert.
class SinkOutput : public ModelOutput {
 public:
  explicit SinkOutput(TextSink& sink) : sink_(sink) {}
  void write(const Model& model, const Options& options, FileResult&, Console& console) override {
    writeLtaDocument(sink_, model, options, console);
  }

 private:
  TextSink& sink_;
};

// Prints a failure framed as output frames it.
void printFailure(ModelOutput& output, const Stop& stop, std::uint16_t profile, Console& console) {
  output.failureBegins(profile, console);
  printStop(console, stop);
  output.failureEnds(console);
}

// Seconds since start.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// -auto's trials on the file at path. When the file does not open, memory
// runs out or no layout fits, the failure is printed (after heldText) into
// failed and choice.found stays false.
LayoutChoice tryLayouts(const std::string& path, const Options& options, Console& console,
                        const std::string& heldText, ModelOutput& output, FileResult& failed) {
  LayoutChoice choice;
  std::optional<InputFile> file;
  // The failure of this file: reading it under some other layout later
  // (when the reason has passed, as a descriptor limit does) would not be.
  std::optional<Stop> stop = runGuarded([&] { file.emplace(path); });
  const bool opened = !stop;
  // Only memory that runs out stops the trials: every other stop is a trial's.
  if (opened) stop = runGuarded([&] { choice = chooseLayout(*file, options, console.escapesNames()); });
  if (!stop && choice.found) return choice;
  console.alert(heldText);
  if (!opened && output.printsReading()) {
    printTryingToOpen(path, options.profile, console);
    console.alert("Failed!... Closing\n");
  }
  output.failureBegins(0, console);
  if (stop) {
    printStop(console, *stop);
    failed.status = stop->status();
    failed.message = stop->recorded();
  } else {
    failed.status = printNoLayoutFits(choice, console);
    failed.message = "No layout fits this model";
  }
  output.failureEnds(console);
  return choice;
}

}  // namespace

void LtaFileOutput::write(const Model& model, const Options& options, FileResult& result, Console& console) {
  console.text("Saving to LTA... \n");
  std::future<std::string> picture;
  if (preview_) picture = startPicture(model, options);
  writeLtaFile(outputs_, model, options, console);
  result.outputPath = outputs_.lta;  // written, even if the picture then cannot be
  if (preview_) {
    writePictureFile(outputs_.picture, picture.get());
    console.text("Picture:                " + escapedForLine(outputs_.picture) + " \n");
    result.picturePath = outputs_.picture;
  }
  console.text(" =============================== \n");
  console.alert("Finished Decompiling:   " + console.shown(outputs_.lta) + " \n");
  console.text(" \n");
  console.flush();
}

void printStop(Console& console, const Stop& stop) {
  if (stop.banner()) console.alert(ERROR_BANNER);
  // One line: a path in it (an output that cannot be written) cannot end it early.
  // Under -quiet, where nothing else names the model, it begins with the model's path.
  const std::string named = console.isQuiet() && !console.subject().empty() ? console.subject() + ": " : "";
  console.alert(escapedForLine(named + stop.message()) + "\n");
  if (stop.hint()) console.alert(ERROR_HINT);
  console.flush();
  console.failure(stop.message());
}

FileResult convertFile(const std::string& path, Options options, Console& console, const std::string& dumpBase,
                       ModelOutput& output, const Model* read, std::string_view printed) {
  FileResult result;
  Console silent(Console::Mode::Silent);
  Console& readConsole = output.printsReading() ? console : silent;
  Model own;  // outside the guard, so that the counts of a stopped reading remain
  bool opened = read != nullptr;  // a file that does not open has no counts
  std::optional<Stop> stop = runGuarded([&] {
    if (read == nullptr) {
      // The dumps are written while reading, so their folder must exist first.
      if (options.debug) createParentFolders(dumpBase);
      own.inputPath = dumpBase.empty() ? path : dumpBase;
    }
    printTryingToOpen(path, options.profile, readConsole);
    if (read != nullptr) {
      readConsole.text("Success... Continuing\n");
      convertModel({nullptr, read, printed}, own, options, console, output, result);
      return;
    }
    InputFile file(path);
    opened = true;
    readConsole.text("Success... Continuing\n");
    ByteReader in(file.file(), file.size());
    convertModel({&in, nullptr, {}}, own, options, console, output, result);
  });
  if (stop) {
    if (!opened) readConsole.alert("Failed!... Closing\n");  // the reader's own line, before the stop's
    printFailure(output, *stop, options.profile, console);
    result.status = stop->status();
    result.message = stop->recorded();
  }
  if (opened) {
    result.profile = options.profile;
    result.counts = countModel(read != nullptr ? *read : own, options);
  }
  return result;
}

FileResult convertOne(const std::string& path, RunOptions options, Console& console, const std::string& heldText,
                      const std::string& dumpBase, ModelOutput& output) {
  const auto start = std::chrono::steady_clock::now();
  LayoutChoice choice;
  if (options.autoLayout) {
    options.profile = 0;  // game options and -view give way to the layout found
    FileResult failed;
    choice = tryLayouts(path, options, console, heldText, output, failed);
    if (!choice.found) {
      failed.seconds = secondsSince(start);
      return failed;
    }
    options.profile = choice.profile;
    if (output.printsReading()) console.text("Layout: " + layoutName(choice.profile) + "\n");  // -info names it in its block
  }
  console.alert(heldText);
  FileResult r;
  if (choice.model) {
    choice.model->inputPath = dumpBase;
    r = convertFile(path, options, console, dumpBase, output, &*choice.model, choice.printed);
  } else {
    r = convertFile(path, options, console, dumpBase, output);
  }
  if (options.autoLayout) r.layout = layoutName(choice.profile);
  r.seconds = secondsSince(start);
  return r;
}

int convertBytes(const std::uint8_t* data, std::size_t size, Options options, TextSink& sink,
                 Console& console) {
  options.debug = false;
  ByteReader in(data, size);
  return convertInput(in, std::string(), options, sink, console);
}

int convertInput(ByteReader& in, const std::string& inputPath, Options options, TextSink& sink,
                 Console& console) {
  SinkOutput output(sink);
  FileResult result;
  std::optional<Stop> stop = runGuarded([&] {
    Model model;
    model.inputPath = inputPath;
    convertModel({&in, nullptr, {}}, model, options, console, output, result);
  });
  if (!stop) return EXIT_OK;
  printStop(console, *stop);
  return stop->status();
}

}  // namespace korvex
