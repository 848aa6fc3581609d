// The command line that sets the run options.
#pragma once

#include <string>
#include <vector>

#include "model/options.h"

namespace korvex {

class Console;


// Applies the option arguments (everything after the input path) left to
// right; unknown ones are reported on the console and ignored.
void parseOptions(const std::vector<std::string>& args, Options& options, Console& console);

// Everything a run takes from its command line.
struct CommandLine {
  std::vector<std::string> inputs;  // the first argument, then every later one that names a file or folder
  Options options;
  std::string outputFile;    // -o PATH: the LTA file of the one model
  std::string outputFolder;  // -out DIR: every output below this folder
  std::string reportFile;    // -report FILE: the JSON record of the run, written at its end
  bool quiet = false;        // -quiet: only failures, warnings and the last line
  std::string error;         // a command line that cannot run: the message, exit status 1
};

// Parses the arguments after the program name: the first is always an input,
// a later word that does not begin with "-" and names an existing file or
// folder is one more. Unknown words go to console as parseOptions reports them.
CommandLine parseCommandLine(const std::vector<std::string>& args, Console& console);

}  // namespace korvex
