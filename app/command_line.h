// The program as a function of its command line: the help, usage and version
// texts, the single-file run and folder mode, and the end of the run (the
// contact sheet, the report), so that tests drive the same code as main().
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace korvex {

class Console;

// Runs the program on its arguments (args[0] is the program name) and
// returns the exit status. input is where the usage text waits for a line.
int runKorvex(const std::vector<std::string>& args, Console& console, std::FILE* input);

}  // namespace korvex
