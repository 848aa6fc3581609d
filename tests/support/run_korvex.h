// Running the real korvex binary, and scratch folders for its files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvex::test {

struct RunResult {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Wine mode: with KORVEX_TEST_WINE naming the Wine loader and KORVEX_TEST_EXE
// the Windows build, runBinary starts korvex.exe under Wine instead of the
// Linux program.
bool underWine();
// The program and the arguments that come before korvex's own.
std::vector<std::string> programCommand();

// Text the program wrote, with the line ends of this system's files: in Wine
// mode every "\n" must come as "\r\n" (std::runtime_error otherwise) and is
// given back as "\n"; elsewhere the text is returned as it is.
std::string fromPlatformText(const std::string& text, const std::string& what);

// Runs the built korvex with args, feeding stdinText on standard input.
// Standard output is passed through fromPlatformText.
RunResult runBinary(const std::vector<std::string>& args, const std::string& stdinText = "",
                    const std::string& workingDir = "");
// Runs the Linux build even in Wine mode, output untouched (to compare the two builds).
RunResult runLinuxBinary(const std::vector<std::string>& args, const std::string& stdinText = "",
                         const std::string& workingDir = "");

// A fresh folder that is removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Names of the files in the folder, sorted.
  std::vector<std::string> list() const;

 private:
  std::string path_;
};

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::string readFile(const std::string& path);
// An LTA file, dump or console file that the program wrote, through fromPlatformText.
std::string readTextFile(const std::string& path);
bool fileExists(const std::string& path);

// runBinary with a command in front of the program (prefix[0] an absolute
// path), such as one that changes the user or a limit before korvex starts.
RunResult runBinaryAfter(const std::vector<std::string>& prefix, const std::vector<std::string>& args);

}  // namespace korvex::test
