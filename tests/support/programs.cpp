/*
 * Helpers for tests that run other programs: finding one on PATH, quoting its arguments and
 * capturing its standard output and exit status.
 */
#include "support/programs.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace korvex::test {

std::string programOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    // An empty entry between colons means the current folder.
    const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
  }
  return "";
}

std::string shellQuoted(const std::string& s) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so it closes them, adds \' and reopens:
  // it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

ShellRun runShell(const std::string& command) {
  ShellRun run;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int wait = pclose(pipe);
  // Status is -1 when the shell did not exit normally, such as when a signal ended it.
  run.status = wait != -1 && WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  return run;
}

}  // namespace korvex::test
