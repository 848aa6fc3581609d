// The command line that sets the run options.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/options.h"

namespace korvex {

// The options of a conversion, and those that only the driver reads.
struct RunOptions : Options {
  bool autoLayout = false;  // -auto: try the layouts and take the one that fits
  bool info = false;        // -info: print what the model holds instead of converting it
  bool preview = false;     // -preview: also write a PNG picture of the model (with -info, only that)
  bool update = false;      // -update: convert only the models whose outputs are missing or older
  bool glb = false;         // -glb (or -o NAME.glb): write a binary glTF file instead of the LTA file
  bool pack = false;        // -pack, or a single LTA document as input: pack LTA documents into LTB files
  std::string base;         // -base FILE: pack the LTA document over the bytes of this LTB file
  unsigned jobs = 0;        // -jobs N: conversions at a time in folder mode (0: one per core)
};

// The path that -o and -report take for standard output.
constexpr std::string_view STANDARD_OUTPUT_PATH = "-";

// The word after which every argument is an input.
constexpr std::string_view END_OF_OPTIONS = "--";

// Every option word korvex knows, in the order of the help text (with the
// system's help word, see systemHelpWord in platform/arguments.h): the game
// options of LAYOUTS, then the option table's.
const std::vector<std::string_view>& optionWords();

// Whether word is one of optionWords().
bool isOptionWord(std::string_view word);

// The option words whose value is the next argument (a path or a number).
const std::vector<std::string>& valueOptionWords();

// The option word that sets member to value ("-no_anims" for withAnims and
// false), or empty when none does.
std::string_view optionWordSetting(bool RunOptions::* member, bool value);

// The options' part of the help: a heading for each group of options, then a
// line or more for each option ("  -no_anims    stop reading ...").
std::string optionsHelp();

// The option word closest to word when one is within two edits (a letter
// inserted, removed or changed; a difference of letter case alone counts as
// one), else an empty string. Of equally close words the longer is taken,
// then the first in optionWords().
std::string_view closestOption(std::string_view word);

// "Unknown option: WORD (did you mean OPTION?)" and the line that points to
// the help, without the last line end; WORD as a console line shows it.
std::string unknownOptionMessage(std::string_view word);

// Applies the conversion options among args left to right; returns the
// message of the first word that names no option (see unknownOptionMessage),
// or an empty string.
std::string parseOptions(const std::vector<std::string>& args, Options& options);

// Everything a run takes from its command line.
struct CommandLine {
  enum class Ask { Run, Help, Version };
  Ask ask = Ask::Run;               // -h / --help or --version anywhere: print that, convert nothing
  std::vector<std::string> inputs;  // every word that is no option and no option's value, in order
  RunOptions options;
  std::string outputFile;    // -o PATH: the LTA file of the one model ("-": standard output)
  std::string outputFolder;  // -out DIR: every output below this folder
  std::string reportFile;    // -report FILE: the JSON record of the run, written at its end ("-": standard output)
  bool quiet = false;        // -quiet: only failures, warnings and the last line
  std::string error;         // a command line that cannot run: the text to print (names escaped), exit status 1
  std::string warnings;      // lines about options that do not do what their order suggests, printed once

  bool ltaToStandardOutput() const { return outputFile == STANDARD_OUTPUT_PATH; }
  bool reportToStandardOutput() const { return reportFile == STANDARD_OUTPUT_PATH; }
};

// Parses the arguments after the program name. An option word is that
// option wherever it stands; -o, -out, -report and -jobs take the next
// argument as their value, and refuse one that is an option word. Any other
// word that begins with "-" is an unknown option (the first one is the
// error); every other word is an input, whether or not it names a file, and
// so is every word after "--".
CommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace korvex
