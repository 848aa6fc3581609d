// Runs that must not have root's rights: root reads every file, writes into
// every folder and ignores process limits, so a test run as root starts
// korvex as nobody (uid 65534) instead.
#pragma once

#include <string>
#include <vector>

#include "support/run_korvex.h"

namespace korvex::test {

// runBinary, after prlimit with limits (when any) and, as root, as nobody.
RunResult runUnprivileged(const std::vector<std::string>& limits, const std::vector<std::string>& args);

// Gives everyone every right on folder and each folder below it, so that
// nobody can reach, list and write them.
void openUp(const std::string& folder);

// Why such a run cannot be made here (empty when it can); limits: prlimit is needed.
std::string unprivilegedSkipReason(bool limits);

}  // namespace korvex::test
