// The command line that sets the run options.
#pragma once

#include <string>
#include <vector>

#include "model/options.h"

namespace korvex {

class Console;

// The options of a conversion, and those that only the driver reads.
struct RunOptions : Options {
  bool autoLayout = false;  // -auto: try the layouts and take the one that fits
  bool info = false;        // -info: print what the model holds instead of converting it
  bool preview = false;     // -preview: also write a PNG picture of the model (with -info, only that)
  bool update = false;      // -update: convert only the models whose outputs are missing or older
  unsigned jobs = 0;        // -jobs N: conversions at a time in folder mode (0: one per core)
};

// Applies the option arguments (everything after the input path) left to
// right; unknown ones are reported on the console and ignored.
void parseOptions(const std::vector<std::string>& args, Options& options, Console& console);

// Everything a run takes from its command line.
struct CommandLine {
  std::vector<std::string> inputs;  // the first argument, then every later one that names a file or folder
  RunOptions options;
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
