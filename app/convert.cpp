#include "app/convert.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "app/auto_layout.h"
#include "app/core.h"
#include "app/guard.h"
#include "app/input_file.h"
#include "app/output_files.h"
#include "lta/document.h"
#include "lta/memory_sink.h"
#include "ltb/dumps.h"
#include "ltb/byte_reader.h"
#include "ltb/reader.h"
#include "model/facts.h"
#include "model/layouts.h"
#include "model/model.h"
#include "platform/console.h"
#include "platform/files.h"
#include "preview/picture.h"
#include "text/byte_strings.h"
#include "text/sinks.h"

namespace korvex {

namespace {

constexpr std::string_view NO_LAYOUT_FITS_LINE =
    "No layout fits this model; korvex -info shows what each layout reads.\n";

// The bytes of a header without command string: its version number and
// counts are small, so their high bytes are zero, which text never holds.
constexpr std::size_t HEADER_BYTES = 98;

// Whether byte can stand in text: printable ASCII, a blank or line end, or
// a byte of a UTF-8 sequence.
bool textByte(unsigned char byte) { return byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r'; }

// For a file whose reading stopped: the stop that names the cause when the
// file is empty, or when its first bytes are text, which no header is under
// any layout (the header is the same under all).
std::optional<Stop> headerStop(const std::string& path) {
  std::optional<Stop> found;
  (void)runGuarded([&] {
    InputFile file(path);
    if (file.size() == 0) {
      found = Stop(path + " is empty", EXIT_END_OF_FILE, Stop::Shown::Line, "the file is empty");
      return;
    }
    unsigned char bytes[HEADER_BYTES];
    const std::size_t n = std::fread(bytes, 1, sizeof bytes, file.file());
    if (n == 0) return;
    for (std::size_t i = 0; i < n; ++i) {
      if (bytes[i] == 0x7f || !textByte(bytes[i])) return;
    }
    found = Stop(path + " is not an LTB model", EXIT_END_OF_FILE, Stop::Shown::Line, "not an LTB model");
  });
  return found;
}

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
  std::optional<Stop> cause;
  if (opened && !stop) {
    file.reset();
    cause = headerStop(path);
  }
  console.alert(heldText);
  if (!opened && output.printsReading()) {
    printTryingToOpen(path, options.profile, console);
    console.alert("Failed!... Closing\n");
  }
  output.failureBegins(0, console);
  if (stop || cause) {
    const Stop& shown = stop ? *stop : *cause;
    printStop(console, shown);
    failed.status = shown.status();
    failed.message = shown.recorded();
  } else {
    failed.status = printNoLayoutFits(choice, console);
    failed.message = "No layout fits this model";
    failed.noLayoutFits = true;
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
    writePictureFile(outputs_.picture, picture.get(), options);
    console.text("Picture:                " + escapedForLine(outputs_.picture) + " \n");
    result.picturePath = outputs_.picture;
  }
  console.text(" =============================== \n");
  console.alert("Finished Decompiling:   " + console.shown(outputs_.lta) + " \n");
  console.text(" \n");
  console.flush();
}

void GlbFileOutput::beforeSummary(const Model& model, const Options& options, Console& console) {
  // The LTA writer's walk without text: where it stops, this run stops.
  auto walk = [&model, &options] {
    Options check = options;
    check.writerThreads = 1;
    DiscardSink discard;
    Console silent(Console::Mode::Silent);
    writeLtaDocument(discard, model, check, silent);
  };
  // With writer threads to spare, the walk runs beside the writing of the
  // .glb, which is put in place only once the walk got through; a folder's
  // worker (one writer thread) walks first, so it runs no thread of its own.
  std::future<void> walked;
  if (options.writerThreads > 1) {
    try {
      walked = std::async(std::launch::async, walk);
    } catch (const std::system_error&) {
      // No thread to be had: walk first.
    }
  }
  if (!walked.valid()) walk();
  GlbMends mends;
  writeGlbFile(outputs_, model, options, mends, [&walked] {
    if (walked.valid()) walked.get();
  });
  mended_ = mends.mended();
  if (mends.any()) {
    console.alert(mends.warningLine());
    console.flush();
  }
}

void GlbFileOutput::write(const Model& model, const Options& options, FileResult& result, Console& console) {
  result.outputPath = outputs_.lta;  // written, even if the picture then cannot be
  result.gltfMended = mended_;
  if (preview_) {
    writePictureFile(outputs_.picture, pictureBytes(model), options);
    console.text("Picture:                " + escapedForLine(outputs_.picture) + " \n");
    result.picturePath = outputs_.picture;
  }
  console.alert("Finished Decompiling:   " + console.shown(outputs_.lta) + " \n");
  console.text(" \n");
  console.flush();
}

std::string optionWordList(const std::vector<std::uint16_t>& profiles) {
  std::string words;
  for (std::uint16_t p : profiles) words += (words.empty() ? "" : ", ") + layoutOptionWords(p);
  return words;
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
  tellWhereStopWasRaised(stop);
}

FileResult convertFile(const std::string& path, Options options, Console& console, const std::string& dumpBase,
                       ModelOutput& output, const Model* read, std::string_view printed, std::optional<Stop>* held) {
  FileResult result;
  // Taken before the reading: a model changed while it converts is newer than its outputs.
  if (!options.outputTime) options.outputTime = modificationTime(path);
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
  bool nothingRead = false;
  if (stop && opened && layoutStop(*stop)) {
    if (std::optional<Stop> cause = headerStop(path)) {
      stop = cause;
      nothingRead = true;  // an empty file or text: no layout read anything of it
    }
  }
  if (stop) {
    result.status = stop->status();
    result.message = stop->recorded();
    if (held != nullptr && layoutStop(*stop)) {
      *held = stop;  // the caller prints it, or tries other layouts first
    } else {
      if (!opened) readConsole.alert("Failed!... Closing\n");  // the reader's own line, before the stop's
      printFailure(output, *stop, options.profile, console);
    }
  }
  if (opened && !nothingRead) {
    result.profile = options.profile;
    result.counts = countModel(read != nullptr ? *read : own, options);
  }
  return result;
}

namespace {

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

// The run without a game option whose reading under the header's layout
// (failed.profile) stopped with stop: the other layouts are tried as -auto
// tries them, and the first that fits converts the file, and the dumps of
// -debug that the header's reading wrote (headerDumps) make way for its own.
// When none does, the stop is printed without the hint (every combination
// was tried), then a line that points to -info, and those dumps stay.
FileResult convertUnderAnotherLayout(const std::string& path, RunOptions options, Console& console,
                                     const std::string& dumpBase, ModelOutput& output, const Stop& stop,
                                     FileResult failed, const DumpRecord& headerDumps) {
  const std::uint16_t tried = failed.profile;
  LayoutChoice choice;
  std::optional<Stop> trialStop = runGuarded([&] {
    InputFile file(path);
    choice = chooseLayout(file, options, console.escapesNames(), tried);
  });
  if (trialStop || !choice.found) {
    output.failureBegins(tried, console);
    if (trialStop && trialStop->status() == EXIT_OUT_OF_MEMORY) {
      printStop(console, *trialStop);  // the trials could not all run
      failed.status = trialStop->status();
      failed.message = trialStop->recorded();
    } else {
      failed.noLayoutFits = true;
      printStop(console, withoutHint(stop));
      if (output.printsReading()) {
        console.alert(NO_LAYOUT_FITS_LINE);
      } else {
        // -info, where that line points: what each layout ran into, the header's first.
        console.alert("No layout fits this model:\n  " + layoutOptionWords(tried) + ": " +
                      escapedForLine(stop.message()) + "\n");
        for (const LayoutTrial& t : choice.trials) {
          console.alert("  " + layoutOptionWords(t.profile) + ": " + escapedForLine(t.message) + "\n");
        }
      }
      console.flush();
    }
    output.failureEnds(console);
    return failed;
  }
  options.profile = choice.profile;
  if (output.printsReading()) {
    console.text("Layout: " + layoutName(choice.profile) + " (" + layoutOptionWords(choice.profile) +
                 "): the header's layout does not fit this model\n");
    printAlsoFits(choice.alsoFits, console);
  }
  output.noteAlsoFits(choice.alsoFits);
  FileResult r;
  if (choice.model) {
    choice.model->inputPath = dumpBase;
    r = convertFile(path, options, console, dumpBase, output, &*choice.model, choice.printed);
  } else {
    DumpRecord dumps;
    r = convertFile(path, options, console, dumpBase, output);
    removeStaleDumps(headerDumps.written(), dumps.written());
  }
  r.layout = layoutName(choice.profile);
  r.alsoFits = choice.alsoFits;
  return r;
}

}  // namespace

FileResult convertOne(const std::string& path, RunOptions options, Console& console, const std::string& heldText,
                      const std::string& dumpBase, ModelOutput& output) {
  const auto start = std::chrono::steady_clock::now();
  // Before the trials, whose reading writes the dumps of -debug.
  if (!options.outputTime) options.outputTime = modificationTime(path);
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
    if (output.printsReading()) {
      console.text("Layout: " + layoutName(choice.profile) + "\n");  // -info names it in its block
      printAlsoFits(choice.alsoFits, console);
    }
    output.noteAlsoFits(choice.alsoFits);
  }
  console.alert(heldText);
  FileResult r;
  // No game option: the header's layout first, then, when it does not fit, the others.
  const bool findLayout = !options.autoLayout && (options.profile & GAME_BITS) == 0;
  if (choice.model) {
    choice.model->inputPath = dumpBase;
    r = convertFile(path, options, console, dumpBase, output, &*choice.model, choice.printed);
  } else if (findLayout) {
    std::optional<Stop> held;
    DumpRecord headerDumps;
    r = convertFile(path, options, console, dumpBase, output, nullptr, {}, &held);
    if (held) r = convertUnderAnotherLayout(path, options, console, dumpBase, output, *held, std::move(r), headerDumps);
  } else {
    r = convertFile(path, options, console, dumpBase, output);
  }
  if (options.autoLayout) {
    r.layout = layoutName(choice.profile);
    r.alsoFits = choice.alsoFits;
  }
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
