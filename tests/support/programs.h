// Finding the outside programs that some tests run, and quoting their
// arguments for the shell.
#pragma once

#include <string>

namespace korvex::test {

// The path of the program name found in a folder of PATH, or "".
std::string programOnPath(const std::string& name);

// s as one word of a POSIX shell command line.
std::string shellQuoted(const std::string& s);

struct ShellRun {
  int status = -1;     // exit status, or -1 when it could not start or did not exit
  std::string output;  // what it wrote on standard output
};

// Runs command with the shell, reading its standard output to the end.
ShellRun runShell(const std::string& command);

}  // namespace korvex::test
