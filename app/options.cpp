/*
 * Turns the program's arguments into one CommandLine, or into the message of the first thing wrong
 * with them. The words are applied left to right, so a later option overrides an earlier one on
 * the same setting. Only when every word parsed and neither help nor version was asked for are the
 * implied settings made and the combinations checked. A second entry applies conversion options
 * alone to an existing Options through the same chain of words. An unknown word is compared with
 * the full word list by edit distance to suggest a near one.
 */
#include "app/options.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/output_paths.h"
#include "model/layouts.h"
#include "model/model.h"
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
    // Restores these three only: an earlier -no_child or -no_wsets stays in force.
    o.withLods = o.withAnims = o.withSockets = true;
  } else if (a == "-no_lods") {
    o.withLods = false;
  } else if (a == "-no_bones") {
    // Animations and sockets go with the bones.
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
    // The bones are left as they were; only -no_bones drops them.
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

// The options the driver reads, after the layouts' words.
constexpr std::string_view OTHER_WORDS[] = {
    "-view",  "-all",  "-no_lods", "-no_bones", "-no_anims", "-no_sockets", "-no_child", "-no_wsets",
    "-no_wset", "-none", "-debug", "-auto",    "-info",     "-preview",   "-update", "-glb", "-jobs",     "-o",
    "-out",   "-report", "-quiet", "-h",       "--help",    "--version",
};

// Edits that turn a into b: a byte inserted, removed or changed.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // One row of the distance table is enough: after round i, row[j] is the distance from the first
  // i bytes of a to the first j bytes of b. Before the first round that is j insertions.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // The previous round's value one column to the left, saved because row[0] is overwritten next.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      // row[j] still holds the previous round (a byte of a removed), row[j - 1] already this one
      // (a byte inserted), and diagonal costs nothing when the bytes match.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Changes ASCII letters only, whatever the locale; other bytes pass unchanged.
std::string lowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Option words are lower case: a word in other letter case is one edit from
// its lower-case spelling.
std::size_t distanceToOption(std::string_view word, std::string_view option) {
  const std::string lower = lowerCase(word);
  const std::size_t caseEdit = lower == word ? 0 : 1;
  // The smaller way counts: "-QUIET" is five edits from "-quiet" byte by byte, but none after
  // lowering plus one for the case, so 1.
  return std::min(editDistance(word, option), editDistance(lower, option) + caseEdit);
}

// The number after -jobs: a whole decimal number from 1 to 1024.
bool parseJobs(const std::string& s, unsigned& jobs) {
  // Four digits at most keep v at 9999 or below, so it cannot overflow. Leading zeros count as
  // digits: "0008" is 8, "00008" is refused.
  if (s.empty() || s.size() > 4) return false;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v == 0 || v > 1024) return false;
  // Written only on success, so a refused value leaves the earlier number in place.
  jobs = v;
  return true;
}

// An existing file or folder (also through a link).
bool namesSomething(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(toPath(path), ec);
}

// Links are followed; a missing path or a failed query gives false.
bool namesFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(toPath(path), ec);
}

// A path that can only be a folder: it ends in a separator, or in "." or "..".
bool namesNoFile(const std::string& path) {
  const std::string name = fileNamePart(path);
  return name.empty() || name == "." || name == "..";
}

// Keeps the leftmost mistake, since the arguments are applied in order.
void failOnce(CommandLine& line, std::string message) {
  if (line.error.empty()) line.error = std::move(message);
}

// Applies every argument to line, left to right.
void applyArguments(const std::vector<std::string>& args, CommandLine& line) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help" || a == "--version") {
      // The first of these words wins: "-h --version" asks for help.
      if (line.ask == CommandLine::Ask::Run) line.ask = a == "--version" ? CommandLine::Ask::Version : CommandLine::Ask::Help;
      continue;
    }
    if (a == "-jobs") {
      // The next argument is the value whatever it is, so a bad one never
      // becomes an input or an unknown option.
      if (i + 1 >= args.size() || !parseJobs(args[i + 1], line.options.jobs)) {
        failOnce(line, "-jobs needs a whole number from 1 to 1024 after it");
      }
      ++i;
      continue;
    }
    if (a == "-o" || a == "-out" || a == "-report") {
      // Any value that is not empty is taken, even one that starts with a dash; this is how "-"
      // reaches -o and -report. A repeated option replaces the earlier path.
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        failOnce(line, a == "-o"     ? "-o needs the path of the LTA file after it"
                       : a == "-out" ? "-out needs a folder after it"
                                     : "-report needs the path of the report file after it");
        ++i;  // an empty value is taken too
        continue;
      }
      (a == "-o" ? line.outputFile : a == "-out" ? line.outputFolder : line.reportFile) = args[++i];
      continue;
    }
    if (a == "-quiet") {
      line.quiet = true;
      continue;
    }
    if (a.empty() || a[0] != '-') {
      line.inputs.push_back(a);
      continue;
    }
    // Parsing goes on after an unknown word.
    if (!applyOption(a, line.options)) failOnce(line, unknownOptionMessage(a));
  }
}

// Whether path ends in ".glb", in any letter case.
bool endsWithGlb(const std::string& path) {
  // Without this the start passed to substr would wrap around and throw.
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return end == ".glb";
}

// The checks of a command line whose words all parsed.
void checkCombinations(CommandLine& line) {
  const bool toStdout = line.ltaToStandardOutput();
  const std::string file = line.options.glb ? "glTF file" : "LTA file";  // what -o names
  // One chain, so only the first conflict found is reported, and later tests lean on earlier ones:
  // inputs[0] exists because the empty list was ruled out first.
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
    // Catches both a folder that exists and a path merely written as one, such as "new/".
    line.error = "-o " + escapedForLine(line.outputFile) +
                 " is a folder; give the path of the " + file + ", or use -out DIR";
  } else if (!toStdout && !line.outputFile.empty() && line.options.preview && !line.options.info &&
             fileNameKey(picturePathFor(line.outputFile)) == fileNameKey(line.outputFile)) {
    // The picture path swaps the last three bytes for "png", so "-o out.png -preview" would write
    // both files to out.png.
    line.error = "-o " + escapedForLine(line.outputFile) +
                 " is also the path of the picture; give the " + file + " another name";
  } else if (!line.outputFolder.empty() && namesSomething(line.outputFolder) && !namesFolder(line.outputFolder)) {
    // A folder that does not exist yet passes; only an existing path of another kind is refused.
    line.error = "-out " + escapedForLine(line.outputFolder) + " is not a folder";
  }
}

}  // namespace

// These must be the words whose next argument applyArguments takes as a value; main hands them to
// the wildcard expansion.
const std::vector<std::string>& valueOptionWords() {
  static const std::vector<std::string> words{"-o", "-out", "-report", "-jobs"};
  return words;
}

const std::vector<std::string_view>& optionWords() {
  // Built once, at the first call. The layouts' words come first, which decides ties between words
  // of equal length in closestOption.
  static const std::vector<std::string_view> words = [] {
    std::vector<std::string_view> all;
    for (const Layout& layout : LAYOUTS) {
      all.push_back(layout.option);
      // An empty word would be two edits from "-x" and could hide a real match at that distance.
      if (!layout.alias.empty()) all.push_back(layout.alias);
    }
    all.insert(all.end(), std::begin(OTHER_WORDS), std::end(OTHER_WORDS));
    return all;
  }();
  return words;
}

std::string_view closestOption(std::string_view word) {
  std::string_view best;
  std::size_t bestDistance = 3;  // within two edits
  for (std::string_view option : optionWords()) {
    const std::size_t d = distanceToOption(word, option);
    // A tie goes to the longer word: "-ou" is one edit from both "-o" and "-out", and "-out" is
    // suggested. While best is empty a tie means three edits, which is too far.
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
  // The caller's present values are the starting point, so options not named in args keep them.
  static_cast<Options&>(run) = options;
  std::string error;
  for (const std::string& a : args) {
    if (!applyOption(a, run) && error.empty()) error = unknownOptionMessage(a);
  }
  // Only the Options part goes back, and it does so even after an unknown word, with the known
  // ones applied.
  options = run;
  return error;
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  applyArguments(args, line);
  // Help and version need no input, so they return before the check that demands one.
  if (line.ask != CommandLine::Ask::Run || !line.error.empty()) return line;
  if (line.options.info) line.options.debug = false;  // -info writes nothing, dumps neither
  // Has to come before the checks, which read glb to choose their wording and to refuse standard
  // output. A name with another ending does not undo -glb.
  if (endsWithGlb(line.outputFile)) line.options.glb = true;  // -o NAME.glb names the format too
  checkCombinations(line);
  return line;
}

}  // namespace korvex
