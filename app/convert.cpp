#include "app/convert.h"

#include <optional>

#include "app/auto_layout.h"
#include "app/batch.h"
#include "app/files.h"
#include "app/guard.h"
#include "lta/document.h"
#include "lta/text_sink.h"
#include "ltb/header.h"
#include "ltb/input.h"
#include "model/model.h"
#include "platform/console.h"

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

// Waits for a line: one character, then up to 80 more up to the line end.
void waitForLine(std::FILE* input) {
  if (input == nullptr) return;
  int c = std::fgetc(input);
  for (int i = 0; i < 80 && c != EOF && c != '\n'; ++i) c = std::fgetc(input);
}

void countLine(Console& console, std::string_view label, std::uint64_t count) {
  console.text(label);
  char digits[24];
  int n = std::snprintf(digits, sizeof digits, "%5llu", static_cast<unsigned long long>(count));
  console.text(std::string_view(digits, static_cast<std::size_t>(n)));
  console.text("\n");
  console.flush();
}

int printNoLayoutFits(const LayoutChoice& choice, Console& console) {
  console.text(ERROR_BANNER);
  console.text("No layout fits this model:\n");
  int status = choice.trials.empty() ? EXIT_END_OF_FILE : choice.trials.front().status;
  for (const LayoutTrial& t : choice.trials) {
    std::string message = t.message;
    if (!message.empty() && message.back() == '\n') message.pop_back();
    console.text("  " + layoutOptionWords(t.profile) + ": " + message + "\n");
    if (t.status == EXIT_END_OF_FILE) status = EXIT_END_OF_FILE;
  }
  console.text(ERROR_HINT);
  console.flush();
  return status;
}

}  // namespace

void printStop(Console& console, const Stop& stop) {
  console.text(ERROR_BANNER);
  console.text(stop.message());
  if (stop.hint()) console.text(ERROR_HINT);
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
  console.text(BANNER);
  if (args.size() < 2) {
    console.text(USAGE);
    console.flush();
    waitForLine(input);
    return EXIT_USAGE;
  }
  // Option warnings follow the "Layout: " line of -auto, so they are held back.
  Options options;
  Console optionText(Console::Mode::Capture);
  parseOptions(std::vector<std::string>(args.begin() + 2, args.end()), options, optionText);
  const std::string& path = args[1];
  if (isFolder(path)) {
    console.text(optionText.captured());
    return runBatch(path, options, console);
  }
  return convertOne(path, options, console, optionText.captured()).status;
}

FileResult convertOne(const std::string& path, Options options, Console& console, const std::string& heldText) {
  std::string layout;
  LayoutChoice choice;
  if (options.autoLayout) {
    options.profile = 0;  // game options and -view give way to the layout found
    InputFile file(path);
    if (file.isOpen()) {
      choice = chooseLayout(file, options);
      if (!choice.found) {
        console.text(heldText);
        FileResult r;
        r.status = printNoLayoutFits(choice, console);
        r.message = "No layout fits this model";
        return r;
      }
      options.profile = choice.profile;
      layout = layoutName(choice.profile);
      console.text("Layout: " + layout + "\n");
    }
  }
  console.text(heldText);
  FileResult r;
  if (choice.model) {
    choice.model->inputPath = path;
    r = convertFile(path, options, console, &*choice.model, choice.readerText);
  } else {
    r = convertFile(path, options, console);
  }
  r.layout = layout;
  return r;
}

FileResult convertFile(const std::string& inputPath, Options options, Console& console, const Model* read,
                       std::string_view readerText) {
  FileResult result;
  std::string path = inputPath;
  std::optional<Stop> stop = runGuarded([&] {
    Model own;
    if (read != nullptr) {
      // Read already (by the -auto trial): its console text stands in for the reading.
      printTryingToOpen(path, options.profile, console);
      console.text("Success... Continuing\n");
      console.text(readerText);
    } else {
      LtbRead ltb = readLtbFile(path, own, options, console);
      if (!ltb.opened) {
        result.status = EXIT_USAGE;
        result.message = ltb.reason;
        return;
      }
      result.incomplete = ltb.incomplete;
    }
    const Model& model = read != nullptr ? *read : own;
    printSummary(model, options, console);
    console.text("Saving to LTA... \n");
    writeLtaFile(path, model, options, console);
    console.text(" =============================== \n");
    console.text("Finished Decompiling:   ");
    console.text(path);
    console.text(" \n \n");
    console.flush();
    result.status = EXIT_OK;
    result.outputPath = path;
  });
  if (stop) {
    printStop(console, *stop);
    result.status = stop->status();
    result.message = stop->message();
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
