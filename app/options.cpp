#include "app/options.h"

#include <filesystem>
#include <system_error>

#include "app/output_paths.h"
#include "model/layouts.h"
#include "model/model.h"
#include "platform/console.h"
#include "platform/files.h"

namespace korvex {

namespace {

// Applies one argument; returns false when it names no option.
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
  } else {
    return false;
  }
  return true;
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

// Applies args[from..] to line. With inputs, a word that does not begin with
// "-" and names something is one more input.
void applyArguments(const std::vector<std::string>& args, std::size_t from, bool inputs, CommandLine& line,
                    Console& console) {
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-jobs") {
      // The next argument is the value whatever it is, so a bad one never
      // becomes an input or an unknown word.
      if ((i + 1 >= args.size() || !parseJobs(args[i + 1], line.options.jobs)) && line.error.empty()) {
        line.error = "-jobs needs a whole number from 1 to 1024 after it";
      }
      ++i;
      continue;
    }
    if (a == "-o" || a == "-out" || a == "-report") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        if (line.error.empty()) {
          line.error = a == "-o"     ? "-o needs the path of the LTA file after it"
                       : a == "-out" ? "-out needs a folder after it"
                                     : "-report needs the path of the report file after it";
        }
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
    if (inputs && !a.empty() && a[0] != '-' && namesSomething(a)) {
      line.inputs.push_back(a);
      continue;
    }
    if (!applyOption(a, line.options)) {
      console.text("Unknown Argument: ");
      console.name(a);
      console.text(", Ignoring\n");
    }
  }
}

}  // namespace

void parseOptions(const std::vector<std::string>& args, Options& options, Console& console) {
  CommandLine line;
  static_cast<Options&>(line.options) = options;
  applyArguments(args, 0, false, line, console);
  options = line.options;
}

CommandLine parseCommandLine(const std::vector<std::string>& args, Console& console) {
  CommandLine line;
  if (args.empty()) return line;
  line.inputs.push_back(args[0]);
  applyArguments(args, 1, true, line, console);
  if (!line.error.empty()) return line;
  if (line.options.info) line.options.debug = false;  // -info writes nothing, dumps neither
  if (!line.outputFile.empty() && !line.outputFolder.empty()) {
    line.error = "-o and -out cannot be used together";
    return line;
  }
  if (!line.outputFile.empty()) {
    if (line.inputs.size() > 1 || namesFolder(line.inputs[0])) {
      line.error = "-o writes the LTA file of one model; for a folder or several models use -out DIR";
    } else if (namesFolder(line.outputFile) || namesNoFile(line.outputFile)) {
      line.error = "-o " + line.outputFile + " is a folder; give the path of the LTA file, or use -out DIR";
    } else if (line.options.preview && !line.options.info &&
               fileNameKey(picturePathFor(line.outputFile)) == fileNameKey(line.outputFile)) {
      line.error = "-o " + line.outputFile + " is also the path of the picture; give the LTA file another name";
    }
  }
  if (line.error.empty() && !line.outputFolder.empty() && namesSomething(line.outputFolder) &&
      !namesFolder(line.outputFolder)) {
    line.error = "-out " + line.outputFolder + " is not a folder";
  }
  return line;
}

}  // namespace korvex
