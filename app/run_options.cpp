#include "app/run_options.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "app/output_paths.h"
#include "model/layouts.h"
#include "model/model.h"
#include "platform/arguments.h"
#include "platform/files.h"
#include "text/byte_strings.h"

namespace korvex {

namespace {

// The number after -jobs: a whole decimal number from 1 to 1024.
bool parseJobs(const std::string& s, unsigned& jobs) {
  if (s.empty() || s.size() > 4) return false;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v == 0 || v > 1024) return false;
  jobs = v;
  return true;
}

// The value of -o, -out and -report: any path but an empty one.
bool takePath(std::string& path, const std::string& value) {
  if (value.empty()) return false;
  path = value;
  return true;
}

// -h and --version.
void askFor(CommandLine& line, CommandLine::Ask asked) {
  if (line.ask == CommandLine::Ask::Run) line.ask = asked;  // the first one asked is answered
}

// Where the help lists an option: under which heading.
enum class HelpGroup { Game, Reading, Korvex };

constexpr std::string_view HELP_HEADINGS[] = {
    "Game options (the layout of the file; without one, the file header names it):\n",
    "What is read and written (the sections of a file can only be read in order,\n"
    "so switching one off also skips every section after it):\n",
    "korvex options:\n",
};

// One option besides the game options (which are LAYOUTS'): its words, its
// help, and what it sets. A row sets a switch of the conversion (member,
// apply, or both), or something of the command line (run), or takes the
// next argument as its value (take); "--" does none of these.
struct OptionRow {
  HelpGroup group = HelpGroup::Korvex;
  std::array<std::string_view, 2> words = {"", ""};  // the help's column shows both, ", " between ("-h, --help")
  std::string_view sameAs = "";            // a word for the same, named at the end of its help, or empty
  std::string_view help = "";              // its help lines, "\n" between them
  bool RunOptions::* member = nullptr;     // the switch it sets to value, as the record names it
  bool value = false;
  void (*apply)(RunOptions&) = nullptr;    // what else it sets (or all it sets)
  void (*run)(CommandLine&) = nullptr;
  bool (*take)(CommandLine&, const std::string&) = nullptr;  // false for a value it refuses
  std::string_view placeholder = "";       // the value in the help's column ("-jobs N")
  std::string_view needs = "";             // "-o needs ... after it"
  std::string_view names = "";             // what an option word there could have been meant as ("a file"), or empty
  bool systemHelp = false;                 // the system's help word (systemHelpWord) is the same too
};

using G = HelpGroup;
using Ask = CommandLine::Ask;

// In the order of the help.
constexpr OptionRow OPTIONS[] = {
    {.group = G::Game,
     .words = {"-view", ""},
     .help = "a first-person view or gun model; give it after the game option\n"
             "(a game option after it cancels it, with a warning)",
     .apply = [](RunOptions& o) { o.profile |= VIEW_MODEL; }},

    {.group = G::Reading,
     .words = {"-all", ""},
     .help = "levels of detail, animations and sockets back on",
     .apply = [](RunOptions& o) { o.withLods = o.withAnims = o.withSockets = true; }},
    {.group = G::Reading,
     .words = {"-no_lods", ""},
     .help = "write only the first level of detail of each mesh",
     .member = &RunOptions::withLods},
    {.group = G::Reading,
     .words = {"-no_bones", ""},
     .help = "stop reading after the meshes (no bones, animations, sockets)",
     .member = &RunOptions::withBones,
     .apply = [](RunOptions& o) { o.withAnims = o.withSockets = false; }},
    {.group = G::Reading,
     .words = {"-no_anims", ""},
     .help = "stop reading before the animations",
     .member = &RunOptions::withAnims},
    {.group = G::Reading,
     .words = {"-no_sockets", ""},
     .help = "stop reading before the sockets",
     .member = &RunOptions::withSockets},
    {.group = G::Reading,
     .words = {"-no_child", ""},
     .help = "stop reading before the child models",
     .member = &RunOptions::withChildModels},
    {.group = G::Reading,
     .words = {"-no_wsets", ""},
     .sameAs = "-no_wset",  // the usage text names it without the "s"
     .help = "stop reading before the weight sets",
     .member = &RunOptions::withWeightSets},
    {.group = G::Reading,
     .words = {"-none", ""},
     .help = "levels of detail, animations, sockets, child models and weight\n"
             "sets off",
     .apply = [](RunOptions& o) {
       o.withLods = o.withAnims = o.withSockets = o.withChildModels = o.withWeightSets = false;
     }},
    {.group = G::Reading,
     .words = {"-debug", ""},
     .help = "write a plain-text dump of every section read, beside the input",
     .member = &RunOptions::debug,
     .value = true},

    {.words = {"-auto", ""},
     .help = "find the game layout by trying each one (game options given\n"
             "with it are ignored); \"Also fits:\" names other layouts that\n"
             "fit with another LTA file",
     .member = &RunOptions::autoLayout,
     .value = true},
    {.words = {"-info", ""},
     .help = "print what the model holds (meshes, bones, animations...);\n"
             "write nothing but the pictures of -preview",
     .member = &RunOptions::info,
     .value = true},
    {.words = {"-jobs", ""},
     .help = "convert up to N files of a folder at a time, or write one model\n"
             "with up to N threads (default: one per core)",
     .take = [](CommandLine& line, const std::string& value) { return parseJobs(value, line.options.jobs); },
     .placeholder = "N",
     .needs = "a whole number from 1 to 1024"},
    {.words = {"-o", ""},
     .help = "write the LTA file of the one model to PATH; -o - writes it to\n"
             "standard output, and the console text goes to standard error.\n"
             "A PATH ending in .gltf, .obj, .fbx, .dae, .stl, .ply or .3ds is\n"
             "refused: korvex writes .lta (LTA text) and .glb (binary glTF).\n"
             "Packing an LTA document, PATH is the LTB file",
     .take = [](CommandLine& line, const std::string& value) { return takePath(line.outputFile, value); },
     .placeholder = "PATH",
     .needs = "the path of the LTA file",
     .names = "a file"},
    {.words = {"-out", ""},
     .help = "write every LTA file and dump below the folder DIR",
     .take = [](CommandLine& line, const std::string& value) { return takePath(line.outputFolder, value); },
     .placeholder = "DIR",
     .needs = "a folder",
     .names = "a folder"},
    {.words = {"-preview", ""},
     .help = "also write a PNG picture of each model beside its LTA file, and\n"
             "for a folder or several models index.html, a contact sheet",
     .member = &RunOptions::preview,
     .value = true},
    {.words = {"-quiet", ""},
     .help = "print only failures, warnings and the last line",
     .run = [](CommandLine& line) { line.quiet = true; }},
    {.words = {"-update", ""},
     .help = "convert only the models whose outputs are not those korvex\n"
             "made from this model, at its time, with these options (by the\n"
             "record, .korvex-record); the others print \"SKIPPED PATH: up to\n"
             "date\" (or \"... OUTPUT was changed after it was converted\")",
     .member = &RunOptions::update,
     .value = true},
    {.words = {"-glb", ""},
     .help = "write MODEL.glb (binary glTF 2.0) where the LTA file would go,\n"
             "instead of it; -o NAME.glb implies -glb. Data that glTF cannot\n"
             "hold is mended and named (\"Warning: glTF: ...\"), exit status 0",
     .member = &RunOptions::glb,
     .value = true},
    {.words = {"-stored_frame", ""},
     .help = "write the .glb with the file's numbers as stored, in the engine's\n"
             "left-handed frame, for tools that convert handedness themselves;\n"
             "without it the .glb is mirrored in X (winding reversed) into\n"
             "glTF's right-handed frame. Implies -glb",
     .member = &RunOptions::storedFrame,
     .value = true,
     .apply = [](RunOptions& o) { o.glb = true; }},
    {.words = {"-pack", ""},
     .help = "pack the LTA documents among the inputs and in folders into LTB\n"
             "files of the game option's layout (their LTB models are not\n"
             "converted); a single LTA document is packed without it",
     .member = &RunOptions::pack,
     .value = true},
    {.words = {"-base", ""},
     .help = "pack the LTA document over the LTB file F, the model it was\n"
             "converted from: F's bytes are kept wherever the document's value\n"
             "prints as F's, the edited values written in F's encoding (its\n"
             "layout read from its header unless a game option names one)",
     .take = [](CommandLine& line, const std::string& value) { return takePath(line.options.base, value); },
     .placeholder = "F",
     .needs = "the path of the LTB file the document was converted from",
     .names = "a file"},
    {.words = {"-report", ""},
     .help = "write a JSON record of every input to the file F (no folder)\n"
             "at the end; -report - writes it to standard output (console\n"
             "text to standard error)",
     .take = [](CommandLine& line, const std::string& value) { return takePath(line.reportFile, value); },
     .placeholder = "F",
     .needs = "the path of the report file",
     .names = "a file"},
    {.words = {"-h", "--help"},
     .sameAs = "-help",
     .help = "print this text",
     .run = [](CommandLine& line) { askFor(line, Ask::Help); },
     .systemHelp = true},
    {.words = {"--version", ""},
     .sameAs = "-version",
     .help = "print the version",
     .run = [](CommandLine& line) { askFor(line, Ask::Version); }},
    {.words = {END_OF_OPTIONS, ""},
     .help = "end the options: every word after it is an input, even one\n"
             "that begins with \"-\""},
};

// The help's column of option words: "  -no_sockets  " and the help after it;
// its lines at most HELP_WIDTH bytes.
constexpr std::size_t HELP_COLUMN = 15;
constexpr std::size_t HELP_WIDTH = 80;

// The help's column of a row: "-h, --help", "-jobs N".
constexpr std::size_t shownWidth(const OptionRow& row) {
  std::size_t width = row.words[0].size();
  if (!row.words[1].empty()) width += 2 + row.words[1].size();
  if (!row.placeholder.empty()) width += 1 + row.placeholder.size();
  return width;
}

// Every line of text at most width bytes.
constexpr bool linesFit(std::string_view text, std::size_t width) {
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (end - at > width) return false;
    at = end + 1;
  }
  return true;
}

constexpr bool isOptionShaped(std::string_view word) { return word.size() >= 2 && word[0] == '-'; }

// Each row one kind, with the fields of its kind, its words and the switch it
// sets to its value its own and no layout's, its help in the columns.
constexpr bool optionsAreDistinct() {
  bool helpGroupsInOrder = true;
  for (std::size_t i = 0; i < std::size(OPTIONS); ++i) {
    const OptionRow& a = OPTIONS[i];
    const bool converts = a.member != nullptr || a.apply != nullptr;
    const int kinds = (converts ? 1 : 0) + (a.run != nullptr ? 1 : 0) + (a.take != nullptr ? 1 : 0);
    if (kinds != (a.words[0] == END_OF_OPTIONS ? 0 : 1)) return false;
    if ((a.take != nullptr) != !a.placeholder.empty() || (a.take != nullptr) != !a.needs.empty()) return false;
    if (a.help.empty() || shownWidth(a) + 2 > HELP_WIDTH || !linesFit(a.help, HELP_WIDTH - HELP_COLUMN)) return false;
    // The last line with " (SAME is the same)" after it.
    const std::size_t lastLine = a.help.size() - (a.help.rfind('\n') + 1);
    if (!a.sameAs.empty() && lastLine + a.sameAs.size() + 15 > HELP_WIDTH - HELP_COLUMN) return false;
    if (i > 0 && a.group < OPTIONS[i - 1].group) helpGroupsInOrder = false;
    const std::array<std::string_view, 3> words = {a.words[0], a.words[1], a.sameAs};
    for (std::string_view w : words) {
      if (w.empty()) continue;
      if (!isOptionShaped(w) || layoutSelectedBy(w) != nullptr) return false;
      for (std::size_t j = i + 1; j < std::size(OPTIONS); ++j) {
        const OptionRow& b = OPTIONS[j];
        if (w == b.words[0] || w == b.words[1] || w == b.sameAs) return false;
      }
    }
    for (std::size_t j = i + 1; j < std::size(OPTIONS); ++j) {
      if (a.member != nullptr && a.member == OPTIONS[j].member && a.value == OPTIONS[j].value) return false;
    }
  }
  return helpGroupsInOrder;
}
static_assert(optionsAreDistinct(), "two options share a word or a switch, or a row is not one kind of option");

// The row of word (a game option has none); nullptr for any other word.
const OptionRow* optionRow(std::string_view word) {
  for (const OptionRow& row : OPTIONS) {
    if (word == row.words[0] || (!row.words[1].empty() && word == row.words[1]) ||
        (!row.sameAs.empty() && word == row.sameAs) ||
        (row.systemHelp && !systemHelpWord().empty() && word == systemHelpWord())) {
      return &row;
    }
  }
  return nullptr;
}

// Applies one conversion option; returns false when a names none.
bool applyOption(std::string_view a, RunOptions& o) {
  if (const Layout* layout = layoutSelectedBy(a)) {
    o.profile = layout->game;  // the whole profile: a game option also clears an earlier -view
    return true;
  }
  const OptionRow* row = optionRow(a);
  if (row == nullptr || (row->member == nullptr && row->apply == nullptr)) return false;
  if (row->member != nullptr) o.*(row->member) = row->value;
  if (row->apply != nullptr) row->apply(o);
  return true;
}

// "-out needs a folder after it", and for a value that is an option word
// "; -auto is an option (a folder of that name: ./-auto)".
std::string needsMessage(const OptionRow& option, std::string_view optionWord = {}) {
  std::string message = std::string(option.words[0]) + " needs " + std::string(option.needs) + " after it";
  if (optionWord.empty()) return message;
  message += "; " + std::string(optionWord) + " is an option";
  // A name that begins with "-" is reached through its folder (korvex.exe's "/?" names no file).
  if (!option.names.empty() && optionWord[0] == '-') {
    message += " (" + std::string(option.names) + " of that name: ./" + std::string(optionWord) + ")";
  }
  return message;
}

// One line of the help: the column, then text; later lines of text under it.
// A column too wide to leave two spaces before the text stands on a line of
// its own, the text under it.
void addHelpLines(std::string& out, std::string_view column, std::string_view text) {
  std::string line = "  " + std::string(column);
  if (line.size() + 2 > HELP_COLUMN) {
    out += line;
    out += '\n';
    line.clear();
  }
  line.resize(HELP_COLUMN, ' ');
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    out += line;
    out += text.substr(at, end - at);
    out += '\n';
    line.assign(HELP_COLUMN, ' ');
    at = end + 1;
  }
}

// Endings of 3-D formats that korvex does not write, which -o refuses.
constexpr std::string_view FOREIGN_MODEL_ENDINGS[] = {".gltf", ".obj", ".fbx", ".dae", ".stl", ".ply", ".3ds"};

// Edits that turn a into b: a byte inserted, removed or changed.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Option words are lower case: a word in other letter case is one edit from
// its lower-case spelling.
std::size_t distanceToOption(std::string_view word, std::string_view option) {
  const std::string lower = asciiLowerCase(word);
  const std::size_t caseEdit = lower == word ? 0 : 1;
  return std::min(editDistance(word, option), editDistance(lower, option) + caseEdit);
}

// An existing file or folder (also through a link).
bool namesSomething(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(toPath(path), ec);
}

bool namesFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(toPath(path), ec);
}

// A path that can only be a folder: it ends in a separator, or in "." or "..".
bool namesNoFile(const std::string& path) {
  const std::string name = fileNamePart(path);
  return name.empty() || name == "." || name == "..";
}

void failOnce(CommandLine& line, std::string message) {
  if (line.error.empty()) line.error = std::move(message);
}

// Applies every argument to line, left to right.
void applyArguments(const std::vector<std::string>& args, CommandLine& line) {
  std::string_view viewCancelledBy;  // the game option after the last -view, when -view was on before it
  bool inputsOnly = false;           // after "--"
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (inputsOnly || a.empty() || (a[0] != '-' && !isOptionWord(a))) {
      line.inputs.push_back(a);
      continue;
    }
    if (a == END_OF_OPTIONS) {
      inputsOnly = true;
      continue;
    }
    const OptionRow* row = optionRow(a);
    if (row != nullptr && row->take != nullptr) {
      // The next argument is the value, so a bad one never becomes an input;
      // an option word there was meant as that option, not as a name.
      const std::string* value = i + 1 < args.size() ? &args[++i] : nullptr;
      if (value != nullptr && isOptionWord(*value)) {
        failOnce(line, needsMessage(*row, *value));
      } else if (value == nullptr || !row->take(line, *value)) {
        failOnce(line, needsMessage(*row));
      }
      continue;
    }
    if (row != nullptr && row->run != nullptr) {
      row->run(line);
      continue;
    }
    const bool viewWasOn = (line.options.profile & VIEW_MODEL) != 0;
    if (!applyOption(a, line.options)) {
      failOnce(line, unknownOptionMessage(a));
    } else if ((line.options.profile & VIEW_MODEL) != 0) {
      viewCancelledBy = {};  // -view given again
    } else if (viewWasOn) {
      viewCancelledBy = a;  // only a game option turns -view off
    }
  }
  // -auto sets the profile itself, whatever the order was.
  if (!viewCancelledBy.empty() && !line.options.autoLayout) {
    line.warnings += "Warning: -view before " + std::string(viewCancelledBy) +
                     " is cancelled by it; give -view after the game option\n";
  }
}

// The ending of a 3-D format korvex does not write that path ends in, or empty.
std::string_view foreignModelEnding(const std::string& path) {
  for (std::string_view ending : FOREIGN_MODEL_ENDINGS) {
    if (endsWithAnyCase(path, ending)) return ending;
  }
  return {};
}

// The checks of a command line whose words all parsed.
void checkCombinations(CommandLine& line) {
  const bool toStdout = line.ltaToStandardOutput();
  const std::string file = line.options.glb ? "glTF file" : "LTA file";  // what -o names
  if (line.inputs.empty()) {
    line.error = "No model or folder given; korvex -h shows how to name one";
  } else if (!line.outputFile.empty() && !line.outputFolder.empty()) {
    line.error = "-o and -out cannot be used together";
  } else if (!line.outputFile.empty() && (line.inputs.size() > 1 || namesFolder(line.inputs[0]))) {
    line.error = "-o writes the " + file + " of one model; for a folder or several models use -out DIR";
  } else if (toStdout && line.reportToStandardOutput()) {
    line.error = "-o - and -report - cannot both write to standard output";
  } else if (toStdout && line.options.glb) {
    line.error = "-o - sends the LTA document to standard output; -glb writes a file, give -o its path";
  } else if (toStdout && line.options.info) {
    line.error = "-o - sends the LTA document to standard output, and -info writes none";
  } else if (toStdout && line.options.preview) {
    line.error = "-o - sends the LTA document to standard output, which leaves -preview no path for the picture; "
                 "give -o a file";
  } else if (!toStdout && !line.outputFile.empty() &&
             (namesFolder(line.outputFile) || namesNoFile(line.outputFile))) {
    line.error = "-o " + escapedForLine(line.outputFile) +
                 " is a folder; give the path of the " + file + ", or use -out DIR";
  } else if (std::string_view ending = foreignModelEnding(line.outputFile); !ending.empty()) {
    line.error = "-o " + escapedForLine(line.outputFile) + " names a " + std::string(ending) +
                 " file, which korvex does not write: it writes .lta (LTA text) and .glb (binary glTF)";
  } else if (!toStdout && !line.outputFile.empty() && line.options.preview && !line.options.info &&
             fileNameKey(picturePathFor(line.outputFile)) == fileNameKey(line.outputFile)) {
    line.error = "-o " + escapedForLine(line.outputFile) +
                 " is also the path of the picture; give the " + file + " another name";
  } else if (!line.options.base.empty() && (line.inputs.size() > 1 || namesFolder(line.inputs[0]))) {
    line.error = "-base packs one LTA document over the LTB file it was converted from; give one document";
  } else if (!line.options.base.empty() && namesFolder(line.options.base)) {
    line.error = "-base " + escapedForLine(line.options.base) + " is a folder; give the path of the LTB file";
  } else if (!line.outputFolder.empty() && namesSomething(line.outputFolder) && !namesFolder(line.outputFolder)) {
    line.error = "-out " + escapedForLine(line.outputFolder) + " is not a folder";
  } else if (!line.reportFile.empty() && !line.reportToStandardOutput() &&
             (namesFolder(line.reportFile) || namesNoFile(line.reportFile))) {
    line.error = "-report " + escapedForLine(line.reportFile) + " is a folder; give the path of the report file";
  }
}

}  // namespace

const std::vector<std::string>& valueOptionWords() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> all;
    for (const OptionRow& row : OPTIONS) {
      if (row.take != nullptr) all.emplace_back(row.words[0]);
    }
    return all;
  }();
  return words;
}

const std::vector<std::string_view>& optionWords() {
  static const std::vector<std::string_view> words = [] {
    std::vector<std::string_view> all;
    for (const Layout& layout : LAYOUTS) {
      all.push_back(layout.option);
      if (!layout.alias.empty()) all.push_back(layout.alias);
    }
    for (const OptionRow& row : OPTIONS) {
      for (std::string_view w : {row.words[0], row.words[1], row.sameAs}) {
        if (!w.empty()) all.push_back(w);
      }
      if (row.systemHelp && !systemHelpWord().empty()) all.push_back(systemHelpWord());
    }
    return all;
  }();
  return words;
}

std::string_view optionWordSetting(bool RunOptions::* member, bool value) {
  for (const OptionRow& row : OPTIONS) {
    if (row.member == member && row.value == value) return row.words[0];
  }
  return {};
}

std::string optionsHelp() {
  std::string text;
  for (std::size_t group = 0; group < std::size(HELP_HEADINGS); ++group) {
    if (group > 0) text += '\n';
    text += HELP_HEADINGS[group];
    if (static_cast<HelpGroup>(group) == HelpGroup::Game) {
      for (const Layout& layout : LAYOUTS) {
        addHelpLines(text, layout.option, layout.help);
        if (!layout.alias.empty()) addHelpLines(text, layout.alias, layout.aliasHelp);
      }
    }
    for (const OptionRow& row : OPTIONS) {
      if (static_cast<std::size_t>(row.group) != group) continue;
      std::string column(row.words[0]);
      if (!row.words[1].empty()) column.append(", ").append(row.words[1]);
      if (!row.placeholder.empty()) column.append(" ").append(row.placeholder);
      std::string help(row.help);
      // "(-help is the same)", "(-help and /? are the same)"
      const std::string_view systemWord = row.systemHelp ? systemHelpWord() : std::string_view();
      if (!row.sameAs.empty()) {
        help.append(" (").append(row.sameAs);
        if (systemWord.empty()) {
          help.append(" is the same)");
        } else {
          help.append(" and ").append(systemWord).append(" are the same)");
        }
      }
      addHelpLines(text, column, help);
    }
  }
  return text;
}

bool isOptionWord(std::string_view word) {
  const std::vector<std::string_view>& words = optionWords();
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::string_view closestOption(std::string_view word) {
  // A word that differs from an option in letter case alone means that one
  // (-H is -h, not -o, which is as many edits away).
  const std::string lower = asciiLowerCase(word);
  if (lower != word && isOptionWord(lower)) return *std::find(optionWords().begin(), optionWords().end(), lower);
  std::string_view best;
  std::size_t bestDistance = 3;  // within two edits
  for (std::string_view option : optionWords()) {
    if (option == END_OF_OPTIONS) continue;  // no misspelt option
    const std::size_t d = distanceToOption(word, option);
    if (d < bestDistance || (d == bestDistance && !best.empty() && option.size() > best.size())) {
      best = option;
      bestDistance = d;
    }
  }
  return best;
}

std::string unknownOptionMessage(std::string_view word) {
  std::string message = "Unknown option: " + escapedForLine(word);
  if (std::string_view option = closestOption(word); !option.empty()) {
    message += " (did you mean " + std::string(option) + "?)";
  }
  return message + "\nkorvex -h lists the options.";
}

std::string parseOptions(const std::vector<std::string>& args, Options& options) {
  RunOptions run;
  static_cast<Options&>(run) = options;
  std::string error;
  for (const std::string& a : args) {
    if (!applyOption(a, run) && error.empty()) error = unknownOptionMessage(a);
  }
  options = run;
  return error;
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  applyArguments(args, line);
  if (line.ask != CommandLine::Ask::Run || !line.error.empty()) return line;
  if (line.options.info) line.options.debug = false;  // -info writes nothing, dumps neither
  if (endsWithAnyCase(line.outputFile, ".glb")) line.options.glb = true;  // -o NAME.glb names the format too
  checkCombinations(line);
  return line;
}

}  // namespace korvex
