// Headless Chromium for the tests that open korvex's pages (the contact
// sheet, the .glb in three.js).
#pragma once

#include <string>

namespace korvex::test {

// Chromium as Debian packages it (CI installs it), or "" when missing.
std::string chromium();

// Runs headless Chromium with a new empty profile and nothing that reaches
// the network, with arguments after those flags; its standard output goes to
// outputFile. Returns std::system's status.
int runChromium(const std::string& profile, const std::string& arguments, const std::string& outputFile);

}  // namespace korvex::test
