// File operations that differ between platforms: temporary output files,
// atomic replacement and same-file checks.
#pragma once

#include <cstdio>
#include <string>

namespace korvex {

// The line end of text files on this platform.
#ifdef _WIN32
constexpr bool TEXT_FILES_USE_CRLF = true;
#else
constexpr bool TEXT_FILES_USE_CRLF = false;
#endif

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

}  // namespace korvex
