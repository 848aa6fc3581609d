#include "app/command_line.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <thread>

#include "app/batch.h"
#include "app/contact_sheet.h"
#include "app/convert.h"
#include "app/guard.h"
#include "app/info.h"
#include "app/options.h"
#include "app/output_paths.h"
#include "app/output_plan.h"
#include "app/report.h"
#include "model/layouts.h"
#include "model/stop.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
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
    "When standard output is not a terminal, each failure is also one line on standard error\n"
    "(\"korvex: PATH: MESSAGE\"), and an interrupt writes \"korvex: interrupted\" there.\n"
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
    "     \"PATH would replace OTHER, a file of this run\"); a picture that zlib cannot make\n"
    "     (\"Could not make the picture: zlib CALL failed (CODE)\")\n"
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

// A folder run, or several inputs. False when the run ended before it
// started (a file of the run's end would replace one of the run): nothing
// more is written then.
bool runFolders(const CommandLine& line, Console& console, std::vector<ReportEntry>& report, int& status) {
  BatchRun run = runBatch(line.inputs, line.options, line.outputFolder, console, line.reportFile,
                          !line.reportFile.empty());
  status = run.status;
  if (run.refused) return false;
  if (!run.ran) return true;
  if (line.options.preview || !line.reportFile.empty()) enterLastStep();
  if (line.options.preview) {
    std::vector<SheetCard> cards;
    cards.reserve(run.items.size());
    for (const BatchItem& item : run.items) cards.push_back({item.shown, item.result});
    std::optional<Stop> stop = runGuarded([&] { writeContactSheet(run.root, std::move(cards)); });
    if (stop) {
      printStop(console, *stop);
      status = stop->status();
    } else {
      console.text("Contact sheet: " + escapedForLine(contactSheetPath(run.root)) + "\n");
    }
  }
  for (BatchItem& item : run.items) report.push_back({item.input, std::move(item.result)});
  printBatchSummary(run, console);
  return true;
}

// The one model of a single run. False when the run ended before it
// started (the report would replace a file of the run).
bool runSingle(const CommandLine& line, Console& console, const std::string& heldText,
               std::vector<ReportEntry>& report, int& status) {
  const std::string& path = line.inputs.front();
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
      console.alert(heldText);
      printStop(console, Stop(refused, EXIT_WRITE_FAILED, false));
      status = EXIT_WRITE_FAILED;
      return false;
    }
  }
  // One model: its document is formatted on the cores (folder mode keeps
  // one thread per file, the files being the parallel work there).
  RunOptions options = line.options;
  options.writerThreads = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  options.dumpFilter = &plan;
  FileResult r;
  console.setSubject(path);  // its stops name it (standard error, -quiet)
  if (clash.empty()) {
    useOneHeapWithLargePages();
    r = runInputFile(path, options, console, heldText, outputs);
  } else {
    // Refused before it is read.
    console.alert(heldText);
    printStop(console, Stop(clash, EXIT_WRITE_FAILED, false));
    r.status = EXIT_WRITE_FAILED;
    r.message = clash;
  }
  console.setSubject("");
  status = r.status;
  report.push_back({path, std::move(r)});
  return true;
}

}  // namespace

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
    console.failure(line.error);
    return EXIT_USAGE;
  }
  std::vector<ReportEntry> report;
  int status = EXIT_OK;
  bool started;
  if (line.inputs.size() > 1 || isFolder(line.inputs.front())) {
    console.alert(optionText.captured());
    started = runFolders(line, console, report, status);
  } else {
    started = runSingle(line, console, optionText.captured(), report, status);
  }
  if (!started || line.reportFile.empty()) return status;
  enterLastStep();
  std::optional<Stop> stop = runGuarded([&] { writeReport(line.reportFile, report); });
  if (!stop) return status;
  printStop(console, *stop);
  return stop->status();
}

}  // namespace korvex
