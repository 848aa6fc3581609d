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

// Runs the built korvex with args, feeding stdinText on standard input.
RunResult runBinary(const std::vector<std::string>& args, const std::string& stdinText = "",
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
bool fileExists(const std::string& path);

}  // namespace korvex::test
