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

}  // namespace korvex
