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

// The same, started without waiting for it, so that it can be sent a signal
// in the middle. With outputFile, standard output is that file and standard
// error the terminal (as for -o - > FILE typed at a terminal). The destructor
// kills a program that is still running.
class StartedOnTerminal {
 public:
  explicit StartedOnTerminal(const std::vector<std::string>& args, const std::string& workingDir = "",
                             const std::string& outputFile = "");
  ~StartedOnTerminal();
  StartedOnTerminal(const StartedOnTerminal&) = delete;
  StartedOnTerminal& operator=(const StartedOnTerminal&) = delete;

  // Reads what the terminal received until it holds marker or the program
  // has closed it; all of it so far.
  std::string readUntil(const std::string& marker);
  void signal(int number);
  // Reads the rest and waits for the end (status -1: killed by a signal).
  RunResult wait();

 private:
  int pid_ = -1;
  int master_ = -1;
  std::string output_;
};

}  // namespace korvex::test
