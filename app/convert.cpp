#include "app/convert.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "app/auto_layout.h"
#include "app/input_file.h"
#include "app/output_files.h"
#include "app/guard.h"
#include "app/info.h"
#include "lta/document.h"
#include "lta/text_sink.h"
#include "ltb/header.h"
#include "ltb/input.h"
#include "model/facts.h"
#include "model/layouts.h"
#include "model/model.h"
#include "platform/console.h"
#include "platform/files.h"
#include "preview/picture.h"
#include "text/byte_strings.h"

namespace korvex {

namespace {

void countLine(Console& console, std::string_view label, std::uint64_t count) {
  console.text(label);
  char digits[24];
  int n = std::snprintf(digits, sizeof digits, "%5llu", static_cast<unsigned long long>(count));
  console.text(std::string_view(digits, static_cast<std::size_t>(n)));
  console.text("\n");
  console.flush();
}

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

// An input that cannot be opened, printed as a reading that cannot open it
// prints it (or -info's block), with status 1.
FileResult unopenedInput(const std::string& path, const Stop& stop, const RunOptions& options, Console& console) {
  if (options.info) {
    printInfoHead(probeInfoFile(path), 0, console);
    printStop(console, stop);
    console.alert("\n");
  } else {
    printTryingToOpen(path, options.profile, console);
    console.alert("Failed!... Closing\n");
    printStop(console, stop);
  }
  FileResult r;
  r.status = stop.status();
  r.message = stop.recorded();
  return r;
}

// Seconds since start.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void printStop(Console& console, const Stop& stop) {
  if (stop.banner()) console.alert(ERROR_BANNER);
  // One line: a path in it (an output that cannot be written) cannot end it early.
  console.alert(escapedForLine(stop.message()) + "\n");
  if (stop.hint()) console.alert(ERROR_HINT);
  console.flush();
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

FileResult convertOne(const std::string& path, RunOptions options, Console& console, const std::string& heldText,
                      const OutputPaths& outputs) {
  const auto start = std::chrono::steady_clock::now();
  std::string layout;
  LayoutChoice choice;
  if (options.autoLayout) {
    options.profile = 0;  // game options and -view give way to the layout found
    std::optional<InputFile> file;
    if (std::optional<Stop> unopened = runGuarded([&] { file.emplace(path); })) {
      // The failure of this file: reading it under some other layout later
      // (when the reason has passed, as a descriptor limit does) would not be.
      console.alert(heldText);
      FileResult r = unopenedInput(path, *unopened, options, console);
      r.seconds = secondsSince(start);
      return r;
    }
    // Only memory that runs out stops the trials: every other stop is a trial's.
    std::optional<Stop> shortage = runGuarded([&] { choice = chooseLayout(*file, options, console.escapesNames()); });
    if (shortage || !choice.found) {
      console.alert(heldText);
      if (options.info) printInfoHead(probeInfoFile(path), 0, console);
      FileResult r;
      if (shortage) {
        printStop(console, *shortage);
        r.status = shortage->status();
        r.message = shortage->recorded();
      } else {
        r.status = printNoLayoutFits(choice, console);
        r.message = "No layout fits this model";
      }
      if (options.info) console.alert("\n");
      r.seconds = secondsSince(start);
      return r;
    }
    options.profile = choice.profile;
    layout = layoutName(choice.profile);
    if (!options.info) console.text("Layout: " + layout + "\n");  // -info names it in its block
  }
  console.alert(heldText);
  FileResult r;
  if (choice.model) {
    choice.model->inputPath = outputs.dumpBase;
    r = convertFile(path, options, console, outputs, &*choice.model, choice.readerText);
  } else {
    r = convertFile(path, options, console, outputs);
  }
  r.layout = layout;
  r.seconds = secondsSince(start);
  return r;
}

FileResult convertFile(const std::string& path, RunOptions options, Console& console, const OutputPaths& outputs,
                       const Model* read, std::string_view readerText) {
  FileResult result;
  // -info prints its block in place of the reader's console text and the writing.
  InfoFile info;
  if (options.info) info = probeInfoFile(path);
  Console silent(Console::Mode::Silent);
  Console& readConsole = options.info ? silent : console;
  Model own;  // outside the guard, so that the counts of a stopped reading remain
  bool opened = read != nullptr;  // a file that does not open has no counts
  std::optional<Stop> stop = runGuarded([&] {
    // The dumps are written while reading, so their folder must exist first.
    if (options.debug && read == nullptr) createParentFolders(outputs.dumpBase);
    if (read != nullptr) {
      // Read already (by the -auto trial): its console text stands in for the reading.
      printTryingToOpen(path, options.profile, readConsole);
      readConsole.text("Success... Continuing\n");
      readConsole.text(readerText);
    } else {
      own.inputPath = outputs.dumpBase.empty() ? path : outputs.dumpBase;
      printTryingToOpen(path, options.profile, readConsole);
      InputFile file(path);
      opened = true;
      readConsole.text("Success... Continuing\n");
      ByteReader in(file.file(), file.size());
      readLtbBytes(in, own, options, readConsole);
      // The last read ran past the end and no read came after it to stop the run.
      result.incomplete = in.endOfFile();
      if (result.incomplete) readConsole.alert(INCOMPLETE_WARNING);
    }
    const Model& model = read != nullptr ? *read : own;
    if (options.info) {
      // The picture first: when it cannot be written, the stop follows the head alone.
      if (options.preview) writePictureFile(outputs.picture, pictureBytes(model));
      printInfoHead(info, options.profile, console);
      if (result.incomplete) console.alert(INCOMPLETE_WARNING);
      printInfoBody(model, options, console);
      if (options.preview) {
        console.alert("Picture:      " + escapedForLine(outputs.picture) + "\n");
        result.picturePath = outputs.picture;
      }
      console.alert("\n");
      console.flush();
      result.status = EXIT_OK;
      return;
    }
    printSummary(model, options, console);
    console.text("Saving to LTA... \n");
    std::future<std::string> picture;
    if (options.preview) {
      picture = startPicture(model, options);
    }
    writeLtaFile(outputs, model, options, console);
    result.outputPath = outputs.lta;  // written, even if the picture then cannot be
    if (options.preview) {
      writePictureFile(outputs.picture, picture.get());
      console.text("Picture:                " + escapedForLine(outputs.picture) + " \n");
      result.picturePath = outputs.picture;
    }
    console.text(" =============================== \n");
    console.alert("Finished Decompiling:   " + console.shown(outputs.lta) + " \n");
    console.text(" \n");
    console.flush();
    result.status = EXIT_OK;
  });
  if (stop) {
    if (!opened) readConsole.alert("Failed!... Closing\n");  // the reader's own line, before the stop's
    if (options.info) printInfoHead(info, options.profile, console);
    printStop(console, *stop);
    if (options.info) console.alert("\n");
    result.status = stop->status();
    result.message = stop->recorded();
  }
  if (opened) {
    result.profile = options.profile;
    result.counts = countModel(read != nullptr ? *read : own, options);
  }
  return result;
}

int convertBytes(const std::uint8_t* data, std::size_t size, Options options, TextSink& sink,
                 Console& console) {
  options.debug = false;
  ByteReader in(data, size);
  return convertInput(in, std::string(), options, sink, console);
}

int convertInput(ByteReader& in, const std::string& inputPath, Options options, TextSink& sink,
                 Console& console) {
  std::optional<Stop> stop = runGuarded([&] {
    Model model;
    model.inputPath = inputPath;
    readLtbBytes(in, model, options, console);
    printSummary(model, options, console);
    writeLtaDocument(sink, model, options, console);
  });
  if (!stop) return EXIT_OK;
  printStop(console, *stop);
  return stop->status();
}

}  // namespace korvex
