// The entry of the LTB reader: file header, game detection and the sequence
// of sections.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model/options.h"
#include "ltb/input.h"
#include "model/model.h"

namespace korvex {

class Console;

// Reads the file at path into model. Returns true only when the file cannot
// be opened (after printing "Failed!... Closing"); every other failure is a
// Stop. Adds the detected game to options.profile when none was named.
bool readLtbFile(const std::string& path, Model& model, Options& options, Console& console);

// The "Trying to Open: PATH as a GAME model" line that readLtbFile begins with.
void printTryingToOpen(const std::string& path, std::uint16_t profile, Console& console);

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

// The same, on a file already in memory; prints no "Trying to Open" lines.
void readLtbBytes(ByteReader& in, Model& model, Options& options, Console& console);

// The game that the header's version number gives (the detection rule).
std::uint16_t detectGame(ByteReader& in);

// The animation-binding block after the socket section.
void readAnimationBindings(ByteReader& in, Model& model, const Options& options, Console& console);

}  // namespace korvex
