// Finding the outside programs that some tests run, and quoting their
// arguments for the shell.
#pragma once

#include <string>

namespace korvex::test {

// The path of the program name found in a folder of PATH, or "".
std::string programOnPath(const std::string& name);

// s as one word of a POSIX shell command line.
std::string shellQuoted(const std::string& s);

}  // namespace korvex::test
