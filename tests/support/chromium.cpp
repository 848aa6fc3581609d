/*
 * Finds the first executable of two fixed Chromium paths and runs it headless through the shell,
 * with standard output sent to a file and errors discarded.
 */
#include "support/chromium.h"

#include <unistd.h>

#include <cstdlib>

namespace korvex::test {

std::string chromium() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return std::string();
}

int runChromium(const std::string& profile, const std::string& arguments, const std::string& outputFile) {
  // Paths go in single quotes so that spaces hold; arguments stays outside them, so the shell
  // splits it into words.
  std::string command = "'";
  command += chromium();
  command += "' --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking "
             "--disable-component-update --disable-sync --user-data-dir='";
  command += profile;
  command += geteuid() == 0 ? "' --no-sandbox " : "' ";  // Chromium starts as root only without its sandbox
  command += arguments;
  command += " >'";
  command += outputFile;
  command += "' 2>/dev/null";
  return std::system(command.c_str());
}

}  // namespace korvex::test
