#include "support/unprivileged.h"

#include <unistd.h>

#include <filesystem>

namespace korvex::test {

RunResult runUnprivileged(const std::vector<std::string>& limits, const std::vector<std::string>& args) {
  // The limits are set first, while still root: the other user may not be
  // able to reach the program's folder with prlimit's own exec.
  std::vector<std::string> prefix;
  if (!limits.empty()) {
    prefix.push_back("/usr/bin/prlimit");
    prefix.insert(prefix.end(), limits.begin(), limits.end());
  }
  if (geteuid() == 0) {
    for (const char* a : {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}) prefix.push_back(a);
  }
  if (prefix.empty()) return runBinary(args);
  return runBinaryAfter(prefix, args);
}

void openUp(const std::string& folder) {
  namespace fs = std::filesystem;
  fs::permissions(folder, fs::perms::all);
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_directory()) fs::permissions(e.path(), fs::perms::all);
  }
}

std::string unprivilegedSkipReason(bool limits) {
  if (underWine()) return "file modes and process limits of Linux do not reach korvex.exe through Wine";
  if (geteuid() == 0 && !fileExists("/usr/bin/setpriv")) return "running as root and setpriv is missing";
  if (limits && !fileExists("/usr/bin/prlimit")) return "prlimit is missing";
  return "";
}

}  // namespace korvex::test
