// The LTB file of a conversion, opened for the reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace korvex {

// An LTB file opened for reading: a regular file and its size. A path that
// names no regular file, or one that does not open, stops with
// fileStop(FileStep::Open, ...) and the system's reason.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  std::FILE* file() const { return file_; }
  std::uint64_t size() const { return size_; }

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
};

}  // namespace korvex
