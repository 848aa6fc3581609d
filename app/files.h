// The files of a conversion: the LTB file opened for the reader, and the LTA
// file written through a temporary file that is renamed into place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "model/model.h"
#include "model/options.h"

namespace korvex {

class Console;

// An LTB file opened for reading: a regular file and its size.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  bool isOpen() const { return file_ != nullptr; }
  std::FILE* file() const { return file_; }
  std::uint64_t size() const { return size_; }

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
};

// Reads the file at path into model. Returns true only when the file cannot
// be opened (after printing "Failed!... Closing"); every other failure is a
// Stop. Adds the detected game to options.profile when none was named.
bool readLtbFile(const std::string& path, Model& model, Options& options, Console& console);

// The input path with its last three bytes replaced by "lta" (".lta"
// appended to a path shorter than three bytes).
std::string outputPathFor(const std::string& inputPath);

// Writes the document to the output file of path, atomically, and changes
// path to the output path. Failures are Stops with exit status 4.
void writeLtaFile(std::string& path, const Model& model, const Options& options, Console& console);

}  // namespace korvex
