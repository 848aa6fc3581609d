// File operations that differ between platforms: temporary output files,
// atomic replacement and same-file checks.
//
// Paths are UTF-8 byte strings everywhere in the program. On Windows they are
// converted to UTF-16 for the wide file functions, so that a file name with
// characters outside the ANSI code page can be read and written; elsewhere
// they are passed on unchanged.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace korvex {

// The line end of text files on this platform.
#ifdef _WIN32
constexpr bool TEXT_FILES_USE_CRLF = true;
#else
constexpr bool TEXT_FILES_USE_CRLF = false;
#endif

// The program's arguments, argv[0] first (on Windows taken from the wide
// command line and converted to UTF-8).
std::vector<std::string> programArguments(int argc, char** argv);

// std::fopen for a path in UTF-8.
std::FILE* openFile(const std::string& path, const char* mode);

// Moves a file's position to an offset from its start (64-bit offsets).
bool seekFile(std::FILE* file, std::uint64_t offset);

// A path object for a path in UTF-8, and the UTF-8 text (with "/"
// separators) of a path object.
std::filesystem::path toPath(const std::string& path);
std::string genericPathText(const std::filesystem::path& path);

// A new file beside target with a unique name, opened for binary writing.
// It is removed on destruction unless commit() moved it onto the target.
class TempFile {
 public:
  explicit TempFile(const std::string& target);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  std::FILE* file() const { return file_; }
  const std::string& path() const { return path_; }
  bool isOpen() const { return file_ != nullptr; }
  // Flushes, closes and renames onto the target; false on any failure.
  bool commit();

 private:
  std::string target_;
  std::string path_;
  std::FILE* file_ = nullptr;
};

// True when both paths name one existing file (also through links).
bool sameFile(const std::string& a, const std::string& b);

// Keeps a closed pipe on standard output from ending the process.
void ignoreBrokenPipe();

// A key that is equal for two paths exactly when this system's file names
// take them for the same name: the path itself on POSIX, its upper case on
// Windows, whose file names ignore letter case.
std::string fileNameKey(const std::string& path);

}  // namespace korvex
