#include "app/convert.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "app/auto_layout.h"
#include "app/batch.h"
#include "app/files.h"
#include "app/guard.h"
#include "app/info.h"
#include "app/output_plan.h"
#include "app/report.h"
#include "lta/document.h"
#include "lta/text_sink.h"
#include "ltb/header.h"
#include "ltb/input.h"
#include "model/facts.h"
#include "model/layouts.h"
#include "model/model.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "preview/picture.h"
#include "text/byte_strings.h"

namespace korvex {

namespace {

constexpr std::string_view BANNER = "korvex - LTB to LTA model converter\n";

constexpr std::string_view USAGE =
    "Invaild Usage!\nkorvex.exe [M] [T] [O] \n  M - mesh file [mesh.ltb] \n  T - mesh type: \n\t \"-roe\" Rubies "
    "of Eventide [Default] \n\t \"-tron\" Tron 2.0 / (NOFL?) \n\t \"-satk\" Sudden Attack \n\t \"-carms\" Combat "
    "Arms \n  O - optional arguments: \n\t \"-view\" View/Gun Models [combined with game ie -tron, -satk, -carms ] "
    "\n\t ============ DEBUG OPTIONS ==============\n\t \"-all\"  outputs everything [default] \n\t "
    "\"-no_bones\" doesnt output bones \n\t \"-no_anims\" doesnt output animations \n\t \"-no_sockets\" doesn't "
    "output sockets \n\t \"-no_child\" doesn't output child models \n\t \"-no_wset\" doesn't output weight sets "
    "\n\t \"-no_lods\"  doest output LoD's \n\t \"-none\"  doest output anything [use with debugging] \n\t "
    "\"-debug\" turns file debugging on \n\nPress Any Key To Continue...\n";

// Whether the usage text names word in double quotes, as it names options.
constexpr bool namesQuoted(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    if (at > 0 && text[at - 1] == '"' && at + word.size() < text.size() && text[at + word.size()] == '"') return true;
  }
  return false;
}

// The usage text is fixed bytes; it names the option words of every layout.
constexpr bool usageNamesEveryLayout() {
  for (const Layout& layout : LAYOUTS) {
    if (!namesQuoted(USAGE, layout.option)) return false;
    if (!layout.alias.empty() && !namesQuoted(USAGE, layout.alias)) return false;
  }
  return true;
}
static_assert(usageNamesEveryLayout(), "a layout's option word is missing from the usage text");

// --help prints the usage text without the line that asks for a key, as it
// waits for none, then the options korvex adds.
constexpr std::string_view PRESS_ANY_KEY = "Press Any Key To Continue...\n";
constexpr std::string_view MORE_OPTIONS =
    "korvex options:\n"
    "  -auto       find the game layout by trying each one (recommended for your own models)\n"
    "  -info       print what the model holds (meshes, bones, animations...) and write nothing\n"
    "              but the pictures of -preview\n"
    "  -jobs N     convert up to N files of a folder at a time (fewer when their memory would\n"
    "              not fit), or read and write one model with up to N threads (default: one\n"
    "              per core)\n"
    "  -o PATH     write the LTA file of the one model to PATH (not a folder)\n"
    "  -out DIR    write every LTA file and dump below the folder DIR\n"
    "  -preview    also write a PNG picture of each model (front, side, top) beside its LTA\n"
    "              file, and for a folder or several models index.html, a contact sheet;\n"
    "              with -info the pictures alone\n"
    "  -quiet      print only failures, warnings and the last line\n"
    "  -report F   write a JSON record of every input to the file F at the end of the run\n"
    "  -no_wset    the same as -no_wsets\n"
    "  -h, --help  print this text (as the first argument)\n"
    "  --version   print the version (as the first argument)\n"
    "Models and folders named after the first are converted too, as a folder is.\n"
    "Names and paths in korvex's own lines (OK, FAILED, the Failed: list, -info, \"Could not ...\")\n"
    "show control bytes, DEL and bytes that are not UTF-8 escaped (\\n, \\x1b); on a terminal the\n"
    "rest of the console text too. A backslash is shown as it is.\n"
    "A link at -o or -report is written through; at any other output path it is replaced by\n"
    "the file. No output may replace an input or another output of the run.\n"
    "Exit status:\n"
    "  0  converted (folder mode: every file)\n"
    "  1  no input; an input that cannot be opened (\"Could not open PATH: REASON\"); a bad option\n"
    "     value; a folder that cannot be read or holds no .ltb file\n"
    "  2  \"Invaild number found!\": a count or structure the model cannot hold\n"
    "  3  \"Program has reached the end of file unexpectantly!\": the layout does not fit, or the\n"
    "     file is cut short; under -auto also \"No layout fits this model\"\n"
    "  4  an LTA file, picture, contact sheet or report that cannot be written (\"Could not write\n"
    "     the ...: PATH: REASON\") or that would replace an input or another output of the run\n"
    "     (\"Output would overwrite the input file: PATH\", \"PATH would replace the input OTHER\",\n"
    "     \"PATH would replace OTHER, a file of this run\")\n"
    "  5  folder mode or several inputs: at least one file failed\n"
    "  6  \"not enough memory to convert it\" (no hint follows); folder mode tries such a file\n"
    "     again alone after the others, and runs only as many at once as the memory holds\n"
    "  128 + signal: interrupted (Ctrl-C 130, SIGTERM 143, SIGHUP 129)\n";

#ifndef KORVEX_VERSION
#error "KORVEX_VERSION comes from the project version in CMakeLists.txt"
#endif

// Waits for a line: one character, then up to 80 more up to the line end.
void waitForLine(std::FILE* input) {
  if (input == nullptr) return;
  int c = std::fgetc(input);
  for (int i = 0; i < 80 && c != EOF && c != '\n'; ++i) c = std::fgetc(input);
}

void countLine(Console& console, std::string_view label, std::uint64_t count) {
  console.text(label);
  console.padded(count, 5);
  console.text("\n");
  console.flush();
}

int printNoLayoutFits(const LayoutChoice& choice, Console& console) {
  console.alert(ERROR_BANNER);
  console.alert("No layout fits this model:\n");
  int status = choice.trials.empty() ? EXIT_END_OF_FILE : choice.trials.front().status;
  for (const LayoutTrial& t : choice.trials) {
    std::string message = t.message;
    if (!message.empty() && message.back() == '\n') message.pop_back();
    console.alert("  " + layoutOptionWords(t.profile) + ": " + escapedForLine(message) + "\n");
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
FileResult unopenedInput(const std::string& path, const std::string& reason, const RunOptions& options,
                         Console& console) {
  if (options.info) {
    printInfoHead(probeInfoFile(path), 0, console);
    console.alert("Could not open " + escapedForLine(path) + ": " + reason + "\n\n");
  } else {
    printTryingToOpen(path, options.profile, console);
    console.alert("Failed!... Closing\n");
    console.alert("Could not open " + escapedForLine(path) + ": " + reason + "\n");
  }
  console.flush();
  FileResult r;
  r.status = EXIT_USAGE;
  r.message = reason;
  return r;
}

// Seconds since start.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void printStop(Console& console, const Stop& stop) {
  console.alert(ERROR_BANNER);
  // One line: a path in it (an output that cannot be written) cannot end it early.
  std::string_view message = stop.message();
  bool lineEnd = !message.empty() && message.back() == '\n';
  if (lineEnd) message.remove_suffix(1);
  console.alert(escapedForLine(message) + (lineEnd ? "\n" : ""));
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

int runKorvex(const std::vector<std::string>& args, Console& console, std::FILE* input) {
  if (args.size() >= 2 && (args[1] == "-h" || args[1] == "--help")) {
    console.text(BANNER);
    console.text(USAGE.substr(0, USAGE.size() - PRESS_ANY_KEY.size()));
    console.text(MORE_OPTIONS);
    return EXIT_OK;
  }
  if (args.size() >= 2 && args[1] == "--version") {
    console.text("korvex " KORVEX_VERSION "\n");
    return EXIT_OK;
  }
  // Option warnings follow the "Layout: " line of -auto, so they are held back.
  Console optionText(Console::Mode::Capture);
  optionText.setTerminal(console.escapesNames());  // it is written to console, names escaped as there
  CommandLine line = parseCommandLine(std::vector<std::string>(args.begin() + 1, args.end()), optionText);
  console.setQuiet(line.quiet);
  console.text(BANNER);
  if (args.size() < 2) {
    console.text(USAGE);
    console.flush();
    waitForLine(input);
    return EXIT_USAGE;
  }
  if (!line.error.empty()) {
    console.alert(optionText.captured());
    console.alert(escapedForLine(line.error) + "\n");
    console.flush();
    return EXIT_USAGE;
  }
  const std::string& path = line.inputs.front();
  std::vector<ReportEntry> report;
  int status;
  if (line.inputs.size() > 1 || isFolder(path)) {
    console.alert(optionText.captured());
    bool refused = false;
    status = runBatch(line.inputs, line.options, line.outputFolder, console,
                      line.reportFile.empty() ? nullptr : &report, line.reportFile, &refused);
    if (refused) return status;
  } else {
    OutputPaths outputs = !line.outputFile.empty()     ? outputsAt(path, line.outputFile)
                          : !line.outputFolder.empty() ? outputsBelow(line.outputFolder, fileNamePart(path))
                                                       : outputsBeside(path);
    // Every file of the run is known before the first is written.
    OutputPlan plan;
    plan.addInput(0, path, path, true);
    const std::string clash = plan.claimModelFiles(0, path, modelFiles(outputs, outputs, line.options, false));
    if (!line.reportFile.empty()) {
      std::string refused = plan.claimRunFile({line.reportFile, line.reportFile, true}, true);
      if (!refused.empty()) {
        console.alert(optionText.captured());
        printStop(console, Stop(refused + "\n", EXIT_WRITE_FAILED, false));
        return EXIT_WRITE_FAILED;
      }
    }
    // One model: its document is formatted on the cores (folder mode keeps
    // one thread per file, the files being the parallel work there).
    RunOptions options = line.options;
    options.writerThreads = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    options.dumpFilter = &plan;
    FileResult r;
    if (clash.empty()) {
      useOneHeapWithLargePages();
      r = convertOne(path, options, console, optionText.captured(), outputs);
    } else {
      // Refused before it is read.
      console.alert(optionText.captured());
      printStop(console, Stop(clash + "\n", EXIT_WRITE_FAILED, false));
      r.status = EXIT_WRITE_FAILED;
      r.message = clash;
    }
    status = r.status;
    report.push_back({path, std::move(r)});
  }
  if (line.reportFile.empty()) return status;
  enterLastStep();
  std::string reason = writeReport(line.reportFile, report);
  if (reason.empty()) return status;
  console.alert("Could not write the report: " + escapedForLine(line.reportFile) + ": " + reason + "\n");
  console.flush();
  return EXIT_WRITE_FAILED;
}

FileResult convertOne(const std::string& path, RunOptions options, Console& console, const std::string& heldText,
                      const OutputPaths& outputs) {
  const auto start = std::chrono::steady_clock::now();
  std::string layout;
  LayoutChoice choice;
  if (options.autoLayout) {
    options.profile = 0;  // game options and -view give way to the layout found
    InputFile file(path);
    if (!file.isOpen()) {
      // The failure of this file: reading it under some other layout later
      // (when the reason has passed, as a descriptor limit does) would not be.
      console.alert(heldText);
      FileResult r = unopenedInput(path, file.reason(), options, console);
      r.seconds = secondsSince(start);
      return r;
    }
    // Only memory that runs out stops the trials: every other stop is a trial's.
    std::optional<Stop> shortage = runGuarded([&] { choice = chooseLayout(file, options, console.escapesNames()); });
    if (shortage || !choice.found) {
      console.alert(heldText);
      if (options.info) printInfoHead(probeInfoFile(path), 0, console);
      FileResult r;
      if (shortage) {
        printStop(console, *shortage);
        r.status = shortage->status();
        r.message = shortage->message();
        if (!r.message.empty() && r.message.back() == '\n') r.message.pop_back();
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
  bool opened = true;
  std::optional<Stop> stop = runGuarded([&] {
    // The dumps are written while reading, so their folder must exist first.
    if (options.debug && read == nullptr) createParentFolders(outputs.dumpBase);
    if (read != nullptr) {
      // Read already (by the -auto trial): its console text stands in for the reading.
      printTryingToOpen(path, options.profile, readConsole);
      readConsole.text("Success... Continuing\n");
      readConsole.text(readerText);
    } else {
      LtbRead ltb = readLtbFile(path, own, options, readConsole, outputs.dumpBase);
      if (!ltb.opened) {
        if (options.info) {
          printInfoHead(info, 0, console);
          console.alert("Could not open " + escapedForLine(path) + ": " + ltb.reason + "\n\n");
          console.flush();
        }
        result.status = EXIT_USAGE;
        result.message = ltb.reason;
        opened = false;
        return;
      }
      result.incomplete = ltb.incomplete;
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
    if (options.info) printInfoHead(info, options.profile, console);
    printStop(console, *stop);
    if (options.info) console.alert("\n");
    result.status = stop->status();
    result.message = stop->message();
  }
  if (opened) {
    result.profile = options.profile;
    result.counts = countModel(read != nullptr ? *read : own, options);
  }
  if (!result.message.empty() && result.message.back() == '\n') result.message.pop_back();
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
