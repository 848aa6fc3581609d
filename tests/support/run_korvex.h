// Running the real korvex binary, and scratch folders for its files.
#pragma once

#include <cstdint>
#include <filesystem>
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
// In a child after fork: enters workingDir (unless empty) and runs command;
// ends the child with 126 or 127 when that fails.
[[noreturn]] void execInChild(std::vector<std::string>& command, const std::string& workingDir);

bool underWine();
// A relative path ("/" separated) as korvex prints it: with "\" separators in
// Wine mode.
std::string shownPath(std::string path);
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
  // file(name) as korvex prints it when it joins the folder and name (with
  // "\" in Wine mode).
  std::string shownFile(const std::string& name) const { return path_ + shownPath("/" + name); }
  // Names of the files in the folder, sorted (but the record korvex keeps
  // of what it wrote there, see isOutputRecord).
  std::vector<std::string> list() const;

 private:
  std::string path_;
};

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::string readFile(const std::string& path);
// An LTA file, dump or console file that the program wrote, through fromPlatformText.
std::string readTextFile(const std::string& path);
bool fileExists(const std::string& path);

// The record of what korvex wrote that it keeps in each folder it writes in
// (".korvex-record", and on Windows the file it locks, ".korvex-record.lock");
// listings of a run's outputs leave them out.
bool isOutputRecord(const std::filesystem::path& path);

// runBinary with more control over the child process.
struct RunSetup {
  std::string stdinText;
  std::string workingDir;
  std::vector<int> closedDescriptors;  // any of 0, 1, 2: closed in the child instead of piped
  int umask = -1;                      // the child's umask, unless -1
};
RunResult runBinaryWith(const std::vector<std::string>& args, const RunSetup& setup);

// The program started without waiting for it (POSIX only; the Linux build or,
// in Wine mode, Wine). Standard output is a pipe of pipeBytes (0: the system's
// size) that is read only when asked, so the program blocks once it is full;
// standard input and error are the null device (standard error the file
// errorFile when one is named); ignoredSignals start out ignored, as under
// nohup. The destructor kills a program that is still running.
class StartedBinary {
 public:
  explicit StartedBinary(const std::vector<std::string>& args, std::size_t pipeBytes = 0,
                         const std::vector<int>& ignoredSignals = {}, const std::string& errorFile = "");
  ~StartedBinary();
  StartedBinary(const StartedBinary&) = delete;
  StartedBinary& operator=(const StartedBinary&) = delete;

  // Reads standard output until it holds marker or ends; all output so far.
  std::string readUntil(const std::string& marker);
  void signal(int number);
  // True until the program has ended (it is then waited for by wait()).
  bool running();
  // Reads the rest of the output and waits for the end (status -1: killed by a signal).
  RunResult wait();

 private:
  int pid_ = -1;
  int out_ = -1;
  int status_ = -1;  // the wait status, once running() saw the end
  std::string output_;
};

// runBinary with a command in front of the program (prefix[0] an absolute
// path), such as one that changes the user or a limit before korvex starts.
RunResult runBinaryAfter(const std::vector<std::string>& prefix, const std::vector<std::string>& args);

// The lines of text, without their line ends.
std::vector<std::string> lines(const std::string& text);

// The per-file lines of a folder run (between the banner and the
// "Converted: " summary), sorted, as the jobs finish in any order; empty when
// there is no summary.
std::vector<std::string> resultLines(const RunResult& r);

}  // namespace korvex::test
