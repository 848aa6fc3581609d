#include "support/chromium.h"

#include <unistd.h>

#include <cstdlib>

#include "support/run_korvex.h"

namespace korvex::test {

namespace {

// Enough for Chromium's last message (the sandbox one is about 500 bytes)
// after the lines of noise it writes on every run.
constexpr std::size_t ERRORS_KEPT = 2000;

std::string lastLines(const std::string& text) {
  if (text.size() <= ERRORS_KEPT) return text;
  std::size_t from = text.find('\n', text.size() - ERRORS_KEPT);
  from = from == std::string::npos ? text.size() - ERRORS_KEPT : from + 1;
  std::string kept = "[";
  kept += std::to_string(from);
  kept += " bytes left out]\n";
  kept.append(text, from);
  return kept;
}

}  // namespace

std::string chromium() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return std::string();
}

std::ostream& operator<<(std::ostream& out, const ChromiumRun& run) {
  return out << "Chromium's standard error:\n" << run.errors;
}

ChromiumRun runChromium(const std::string& profile, const std::string& arguments, const std::string& outputFile) {
  const std::string errorFile = outputFile + ".stderr";
  std::string command = "'";
  command += chromium();
  command += "' --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking "
             "--disable-component-update --disable-sync --user-data-dir='";
  command += profile;
  command += geteuid() == 0 ? "' --no-sandbox " : "' ";  // Chromium starts as root only without its sandbox
  command += arguments;
  command += " >'";
  command += outputFile;
  command += "' 2>'";
  command += errorFile;
  command += "'";
  ChromiumRun run;
  run.status = std::system(command.c_str());
  run.errors = fileExists(errorFile) ? lastLines(readFile(errorFile)) : "(none: " + errorFile + " was not written)";
  return run;
}

}  // namespace korvex::test
