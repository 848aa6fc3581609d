// Running the real korvex binary with its standard output on a terminal.
#pragma once

#include <string>
#include <vector>

#include "support/run_korvex.h"

namespace korvex::test {

// Runs the Linux build with standard output on a pseudo-terminal (standard
// input and error the null device) and returns what the terminal received.
// The terminal passes the bytes as they are written ("\n" is not turned into
// "\r\n"), so the text compares with that of a redirected run.
RunResult runOnTerminal(const std::vector<std::string>& args, const std::string& workingDir = "");

}  // namespace korvex::test
