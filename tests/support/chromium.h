// Headless Chromium for the tests that open korvex's pages (the contact
// sheet, the .glb in three.js).
#pragma once

#include <ostream>
#include <string>

namespace korvex::test {

// Chromium as Debian packages it (CI installs it), or "" when missing.
std::string chromium();

struct ChromiumRun {
  int status = -1;     // std::system's status: 0 when Chromium ended with 0
  std::string errors;  // the end of its standard error, whole lines (why it failed comes last)
};

// Chromium's standard error under a heading, as the message of a failed assertion.
std::ostream& operator<<(std::ostream& out, const ChromiumRun& run);

// Runs headless Chromium with a new empty profile and nothing that reaches
// the network, with arguments after those flags; its standard output goes to
// outputFile, its standard error to outputFile + ".stderr".
ChromiumRun runChromium(const std::string& profile, const std::string& arguments, const std::string& outputFile);

}  // namespace korvex::test
