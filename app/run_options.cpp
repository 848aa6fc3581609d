#include "app/run_options.h"

#include <algorithm>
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

// Applies one conversion option; returns false when a names none.
bool applyOption(const std::string& a, RunOptions& o) {
  if (const Layout* layout = layoutSelectedBy(a)) {
    o.profile = layout->game;  // the whole profile: a game option also clears an earlier -view
  } else if (a == "-view") {
    o.profile |= VIEW_MODEL;
  } else if (a == "-all") {
    o.withLods = o.withAnims = o.withSockets = true;
  } else if (a == "-no_lods") {
    o.withLods = false;
  } else if (a == "-no_bones") {
    o.withBones = o.withAnims = o.withSockets = false;
  } else if (a == "-no_anims") {
    o.withAnims = false;
  } else if (a == "-no_sockets") {
    o.withSockets = false;
  } else if (a == "-no_child") {
    o.withChildModels = false;
  } else if (a == "-no_wsets" || a == "-no_wset") {  // the usage text names it without the "s"
    o.withWeightSets = false;
  } else if (a == "-none") {
    o.withLods = o.withAnims = o.withSockets = o.withChildModels = o.withWeightSets = false;
  } else if (a == "-debug") {
    o.debug = true;
  } else if (a == "-auto") {
    o.autoLayout = true;
  } else if (a == "-info") {
    o.info = true;
  } else if (a == "-preview") {
    o.preview = true;
  } else if (a == "-update") {
    o.update = true;
  } else if (a == "-glb") {
    o.glb = true;
  } else {
    return false;
  }
  return true;
}

// The options the driver reads, after the layouts' words; the system's help
// word follows "-help".
constexpr std::string_view OTHER_WORDS[] = {
    "-view",  "-all",  "-no_lods", "-no_bones", "-no_anims", "-no_sockets", "-no_child", "-no_wsets",
    "-no_wset", "-none", "-debug", "-auto",    "-info",     "-preview",   "-update", "-glb", "-jobs",     "-o",
    "-out",   "-report", "-quiet", "-h",       "--help",    "-help",
};
constexpr std::string_view LAST_WORDS[] = {"--version", "-version", END_OF_OPTIONS};

// The options that take the next argument as their value, and what it must be.
struct ValueOption {
  std::string_view word;
  std::string_view needs;  // "-o needs ... after it"
  std::string_view names;  // what an option word there could have been meant as ("a file"), or empty
};
constexpr ValueOption VALUE_OPTIONS[] = {
    {"-o", "the path of the LTA file", "a file"},
    {"-out", "a folder", "a folder"},
    {"-report", "the path of the report file", "a file"},
    {"-jobs", "a whole number from 1 to 1024", ""},
};

const ValueOption* valueOption(std::string_view word) {
  for (const ValueOption& v : VALUE_OPTIONS) {
    if (v.word == word) return &v;
  }
  return nullptr;
}

// "-out needs a folder after it", and for a value that is an option word
// "; -auto is an option (a folder of that name: ./-auto)".
std::string needsMessage(const ValueOption& option, std::string_view optionWord = {}) {
  std::string message = std::string(option.word) + " needs " + std::string(option.needs) + " after it";
  if (optionWord.empty()) return message;
  message += "; " + std::string(optionWord) + " is an option";
  // A name that begins with "-" is reached through its folder (korvex.exe's "/?" names no file).
  if (!option.names.empty() && optionWord[0] == '-') {
    message += " (" + std::string(option.names) + " of that name: ./" + std::string(optionWord) + ")";
  }
  return message;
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

bool isHelpWord(std::string_view a) {
  return a == "-h" || a == "--help" || a == "-help" || (!systemHelpWord().empty() && a == systemHelpWord());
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
    if (isHelpWord(a) || a == "--version" || a == "-version") {
      if (line.ask == CommandLine::Ask::Run) {
        line.ask = isHelpWord(a) ? CommandLine::Ask::Help : CommandLine::Ask::Version;
      }
      continue;
    }
    if (const ValueOption* option = valueOption(a)) {
      // The next argument is the value, so a bad one never becomes an input;
      // an option word there was meant as that option, not as a name.
      const std::string* value = i + 1 < args.size() ? &args[++i] : nullptr;
      if (value != nullptr && isOptionWord(*value)) {
        failOnce(line, needsMessage(*option, *value));
      } else if (a == "-jobs") {
        if (value == nullptr || !parseJobs(*value, line.options.jobs)) failOnce(line, needsMessage(*option));
      } else if (value == nullptr || value->empty()) {
        failOnce(line, needsMessage(*option));
      } else {
        (a == "-o" ? line.outputFile : a == "-out" ? line.outputFolder : line.reportFile) = *value;
      }
      continue;
    }
    if (a == "-quiet") {
      line.quiet = true;
      continue;
    }
    const bool viewWasOn = (line.options.profile & VIEW_MODEL) != 0;
    if (!applyOption(a, line.options)) {
      failOnce(line, unknownOptionMessage(a));
    } else if (a == "-view") {
      viewCancelledBy = {};
    } else if (viewWasOn && (line.options.profile & VIEW_MODEL) == 0) {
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
    for (const ValueOption& v : VALUE_OPTIONS) all.emplace_back(v.word);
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
    all.insert(all.end(), std::begin(OTHER_WORDS), std::end(OTHER_WORDS));
    if (!systemHelpWord().empty()) all.push_back(systemHelpWord());
    all.insert(all.end(), std::begin(LAST_WORDS), std::end(LAST_WORDS));
    return all;
  }();
  return words;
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
