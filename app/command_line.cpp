#include "app/command_line.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <thread>

#include "app/batch.h"
#include "app/contact_sheet.h"
#include "app/convert_model.h"
#include "app/guard.h"
#include "app/info.h"
#include "app/run_options.h"
#include "app/output_files.h"
#include "app/output_paths.h"
#include "app/output_plan.h"
#include "app/pack_model.h"
#include "app/output_record.h"
#include "app/report.h"
#include "model/layouts.h"
#include "model/stop.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupts.h"
#include "platform/memory.h"
#include "text/byte_strings.h"

namespace korvex {

namespace {

constexpr std::string_view BANNER = "korvex - LTB to LTA model converter\n";

// Printed unchanged when the program is started without arguments. The static_assert below
// searches it for quoted option words, so rewording it can break the build.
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
  // The search resumes one character after each hit, so an unquoted occurrence does not hide a
  // quoted one further on.
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    // Both neighbours must be quotes: "-no" is found inside "-no_bones", but the character after
    // it is "_", so it does not count. The two bounds tests come first because an index outside
    // the text would not compile in a constant expression.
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

// The usage lines of the help: the arguments after the program's name, and
// what such a run does.
struct UsageLine {
  std::string_view arguments;
  std::string_view does;
};
constexpr UsageLine USAGE_LINES[] = {
    {"MODEL.ltb", "convert one model, MODEL.lta beside it"},
    {"MODEL.ltb -auto", "find the game layout by trying each one"},
    {"FOLDER -auto -out DIR", "each .ltb below FOLDER, LTA files in DIR"},
    {"a.ltb b.ltb FOLDER -auto", "several models and folders"},
    {"MODEL.ltb -info", "what the model holds; nothing written"},
    {"MODEL.ltb -o - > out.lta", "the LTA document on standard output"},
    {"MODEL.ltb -glb", "MODEL.glb (binary glTF) beside it, no LTA"},
    {"MODEL.lta -roe -o N.ltb", "pack an LTA document into N.ltb"},
};

constexpr std::string_view HELP_OPTIONS =
    "Options may stand anywhere, before or after the inputs. A word that is no\n"
    "option is an input, and so is every word after --; a file whose name begins\n"
    "with \"-\" is named ./-name. -o, -out, -report and -jobs take the next word\n"
    "as their value, and refuse an option word there (-o -h is refused).\n"
    "\n";

// The help after the options.
constexpr std::string_view HELP_END =
    "\n"
    "An input that is an LTA document (its first bytes but blanks \"(lt-model-0\",\n"
    "whatever its name) is packed into an LTB file of the game option's layout:\n"
    "NAME.ltb beside it, or at -o / below -out. A file there that korvex did not\n"
    "write, most likely the game's own model, is never replaced: the run stops\n"
    "(\"Not replacing ...\", status 4). What the layout cannot hold, and a\n"
    "document that does not parse (\"PATH:LINE:COLUMN: ...\"), stop with status 2.\n"
    "\n"
    "korvex records what it writes in each output folder (.korvex-record). A file\n"
    "at an output's path that korvex cannot show it wrote (edited since, or never\n"
    "korvex's) is never replaced unseen: it is kept as NAME.edited.EXT (then\n"
    "NAME.edited-2.EXT, ...) and named (\"Kept OUTPUT as KEPT: ...\"). A folder\n"
    "where no file can be made fails its models unread (\"Cannot write in FOLDER:\n"
    "...\").\n"
    "When standard output is not a terminal, nor the file standard error goes to,\n"
    "each failure is also one line on standard error (\"korvex: PATH: MESSAGE\"),\n"
    "and an interrupt writes \"korvex: interrupted\" there.\n"
    "\n"
    "The .glb of -glb: one mesh per level of detail (LODs 1 and up listed by\n"
    "LOD 0's node through MSFT_lod), one material per texture index; every bone\n"
    "a node, its matrix read as its bind pose in model space (rows as stored,\n"
    "the translation in elements 3, 7 and 11), one skin over them; sockets are\n"
    "nodes under their bones; one animation per animation (keys at the times\n"
    "in seconds, the keyframe strings in its extras; a track of no key keeps\n"
    "the bone's bind pose, and an animation of no key holds the root's bind\n"
    "translation, at time 0 without keyframes). It is in glTF's right-handed\n"
    "frame: the engine's left-handed one (X right, Y up, Z forward) mirrored in\n"
    "X, each triangle's winding reversed; -stored_frame keeps the file's numbers.\n"
    "Mended, and counted in the warning: triangles past the vertex list,\n"
    "non-finite numbers, normals and rotations not of length 1, weights not\n"
    "summing to 1, a bone named twice in a vertex or past the joints, bone\n"
    "matrices that are no rotation, scale and translation, bone translations\n"
    "and scales past the float range, keyframe times that do not increase.\n"
    "\n"
    "Exit status:\n"
    "  0    converted (a folder or several inputs: every file); help, version\n"
    "  1    no input; an unknown option; a bad option value; an input that cannot\n"
    "       be opened (\"Could not open PATH: REASON\"); a folder that cannot be\n"
    "       read or holds no .ltb file (with -pack: no .lta file); packing\n"
    "       without a game option\n"
    "  2    a count or structure in the file that the model cannot hold; an LTA\n"
    "       document that does not parse, or holds what the layout cannot\n"
    "  3    the file ends before its reading does: the layout does not fit, or the\n"
    "       file is cut short; \"No layout fits this model\"; \"PATH is empty\";\n"
    "       \"PATH is not an LTB model\"\n"
    "  4    an output that cannot be written (\"Could not write the ...\"), or that\n"
    "       would replace an input or another output of the run\n"
    "  5    a folder or several inputs: at least one file failed\n"
    "  6    not enough memory to convert a model\n"
    "  7    an error of korvex's own, not of the model (\"korvex failed: ...\");\n"
    "       please report it\n";

// The help of -h and --help: what korvex does, how it is run, its options.
std::string helpText() {
  std::size_t width = 0;
  const std::string_view program = programName();
  for (const UsageLine& u : USAGE_LINES) width = std::max(width, program.size() + 1 + u.arguments.size());
  std::string text(BANNER);
  text += "Converts a game model from the binary LTB format to the text LTA format.\n\nUsage:\n";
  for (const UsageLine& u : USAGE_LINES) {
    std::string line = "  " + std::string(program) + " " + std::string(u.arguments);
    line.resize(2 + width + 2, ' ');
    text += line + std::string(u.does) + "\n";
  }
  text += "\n";
  text += HELP_OPTIONS;
  text += optionsHelp();
  text += HELP_END;
  text += "  128 + signal: interrupted (";
  text += interruptStatuses();
  text += ")\nMore in the README and docs/usage.md.\n";
  return text;
}

#ifndef KORVEX_VERSION
#error "KORVEX_VERSION comes from the project version in CMakeLists.txt"
#endif

// Waits for a line: one character, then up to 80 more up to the line end.
void waitForLine(std::FILE* input) {
  // Without an input stream there is nothing to wait for, and the usage run ends at once.
  if (input == nullptr) return;
  int c = std::fgetc(input);
  for (int i = 0; i < 80 && c != EOF && c != '\n'; ++i) c = std::fgetc(input);
}

// A folder run, or several inputs. False when the run ended before it
// started (a file of the run's end would replace one of the run): nothing
// more is written then.
bool runFolders(const CommandLine& line, Console& console, std::vector<ReportEntry>& report, int& status) {
  if (line.options.pack) {
    if (std::string refused = packOptionRefusal(line.options); !refused.empty()) {
      printStop(console, Stop(refused, EXIT_USAGE, Stop::Shown::Line));
      status = EXIT_USAGE;
      return false;
    }
  }
  // A report on standard output is no file of the run.
  BatchRun run = runBatch(line.inputs, line.options, line.outputFolder, console,
                          line.reportToStandardOutput() ? std::string() : line.reportFile, !line.reportFile.empty());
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
bool runSingle(const CommandLine& line, Console& console, std::vector<ReportEntry>& report, int& status) {
  const std::string& path = line.inputs.front();
  RunOptions options = line.options;
  // An LTA document is packed into an LTB file, whatever its name.
  if (!options.pack && isLtaDocument(path)) options.pack = true;
  if (!options.pack && !options.base.empty()) {
    printStop(console, Stop("-base packs an LTA document over an LTB file; " + escapedForLine(path) +
                                " is no LTA document",
                            EXIT_USAGE, Stop::Shown::Line));
    status = EXIT_USAGE;
    return false;
  }
  if (options.pack) {
    std::string refused = packOptionRefusal(options);
    if (line.ltaToStandardOutput()) {
      refused = "-o - writes an LTA document; give -o the path of the LTB file";
    } else if (endsWithAnyCase(line.outputFile, ".lta") || endsWithAnyCase(line.outputFile, ".glb")) {
      // An LTB file under the name of korvex's other outputs would be taken for one.
      refused = "-o " + escapedForLine(line.outputFile) + " names " +
                (endsWithAnyCase(line.outputFile, ".lta") ? "an LTA" : "a glTF") +
                " file; packing writes an LTB file: give -o NAME.ltb";
    }
    if (!refused.empty()) {
      printStop(console, Stop(refused, EXIT_USAGE, Stop::Shown::Line));
      status = EXIT_USAGE;
      return false;
    }
  }
  OutputPaths outputs = line.ltaToStandardOutput()   ? outputsToStandardOutput(path)
                        : !line.outputFile.empty()   ? outputsAt(path, line.outputFile)
                        : !line.outputFolder.empty() ? outputsBelow(line.outputFolder, fileNamePart(path))
                                                     : outputsBeside(path);
  if (options.pack) {
    outputs = packOutputs(outputs);
  } else if (options.glb) {
    outputs = glbOutputs(outputs);
  }
  // Every file of the run is known before the first is written; standard
  // output is none of them.
  OutputPlan plan;
  plan.addInput(0, path, path, true);
  // The base file of -base is read too: no output may replace it.
  if (options.pack && !options.base.empty()) plan.addInput(1, options.base, options.base, true);
  std::vector<PlannedFile> files = modelFiles(outputs, outputs, options, false);
  if (outputs.ltaToStandardOutput) {
    std::erase_if(files, [&](const PlannedFile& f) { return f.path == outputs.lta; });
  }
  // A file korvex did not write is never replaced by a packed model: beside
  // the document it is most likely the game's own (with -base, often the base).
  std::string clash = options.pack && !options.info ? packOutputRefusal(outputs.lta) : std::string();
  if (clash.empty()) clash = plan.claimModelFiles(0, path, files);
  if (!line.reportFile.empty() && !line.reportToStandardOutput()) {
    std::string refused = plan.claimRunFile(plannedReport(line.reportFile), true);
    if (!refused.empty()) {
      printStop(console, Stop(refused, EXIT_WRITE_FAILED, false));
      status = EXIT_WRITE_FAILED;
      return false;
    }
  }
  // One model: its document is formatted on the cores (folder mode keeps
  // one thread per file, the files being the parallel work there).
  RunContext context;
  context.writerThreads = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  context.dumpFilter = &plan;
  FileResult r;
  console.setSubject(path);  // its stops name it (standard error, -quiet)
  const std::optional<std::filesystem::file_time_type> modelTime = modificationTime(path);
  // Standard output is never up to date: a pipe always gets the document.
  UpdateCheck check;
  if (clash.empty() && options.update && !options.info && !outputs.ltaToStandardOutput) {
    check = updateCheck(files, sourceOf(path, modelTime, options), modelTime);
  }
  if (!check.skipped.empty()) {
    console.alert("SKIPPED " + escapedForLine(path) + ": " + check.skipped + "\n");  // the run's last line
    console.flush();
    r = skippedResult(path, options, outputs, check.skipped, check.first, !line.reportFile.empty());
  } else if (clash.empty()) {
    useOneHeapWithLargePages();
    context.outputTime = modelTime;
    r = options.pack ? runPackFile(path, options, context, console, outputs)
                     : runInputFile(path, options, context, console, std::string(), outputs);
    compactRecords();
    reportKeptFiles(keptLines(r.kept) + recordWarnings(), console);
  } else {
    // Refused before it is read.
    printStop(console, Stop(clash, EXIT_WRITE_FAILED, false));
    r.status = EXIT_WRITE_FAILED;
    r.message = clash;
  }
  console.setSubject("");
  status = r.status;
  report.push_back({path, std::move(r)});
  return true;
}

// The report at the end of the run: to its file, or to standard output.
void writeRunReport(const CommandLine& line, const std::vector<ReportEntry>& report) {
  // Either way of writing may fail by a stop, so the caller runs this inside runGuarded.
  if (line.reportToStandardOutput()) {
    writeStandardOutput(reportText(report), FileStep::WriteReport);
  } else {
    writeReport(line.reportFile, report);
  }
}

}  // namespace

int runKorvex(const std::vector<std::string>& args, Console& console, std::FILE* input) {
  if (args.size() < 2) {
    console.text(BANNER);
    console.text(USAGE);
    console.flush();
    waitForLine(input);
    return EXIT_USAGE;
  }
  CommandLine line = parseCommandLine(std::vector<std::string>(args.begin() + 1, args.end()));
  if (line.ask == CommandLine::Ask::Help) {
    console.text(helpText());
    return EXIT_OK;
  }
  if (line.ask == CommandLine::Ask::Version) {
    console.text("korvex " KORVEX_VERSION "\n");
    return EXIT_OK;
  }
  // Standard output carries a document: everything the run says goes to
  // standard error.
  if (line.ltaToStandardOutput() || line.reportToStandardOutput()) console.useStandardError();
  console.setQuiet(line.quiet);
  console.text(BANNER);
  if (!line.error.empty()) {
    console.alert(line.error + "\n");
    console.flush();
    console.failure(line.error.substr(0, line.error.find('\n')));  // its first line
    return EXIT_USAGE;
  }
  // Once, before any model's text (in folder mode before the first line).
  console.alert(line.warnings);
  std::vector<ReportEntry> report;
  int status = EXIT_OK;
  bool started;
  if (line.inputs.size() > 1 || isFolder(line.inputs.front())) {
    started = runFolders(line, console, report, status);
  } else {
    started = runSingle(line, console, report, status);
  }
  if (!started || line.reportFile.empty()) return status;
  enterLastStep();
  console.flush();
  std::optional<Stop> stop = runGuarded([&] { writeRunReport(line, report); });
  if (!stop) return status;
  printStop(console, *stop);
  return stop->status();
}

}  // namespace korvex
