// The files of a conversion: the LTB file opened for the reader, and the LTA
// file written through a temporary file that is renamed into place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "model/model.h"
#include "model/options.h"

namespace korvex {

class Console;

// The system's text for an error ("Permission denied"), without the full
// stop or line end that some systems add.
std::string systemReason(const std::error_code& ec);
std::string systemReason(int errnoValue);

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
  // Why the file is not open ("No such file or directory"); empty when it is.
  const std::string& reason() const { return reason_; }

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
  std::string reason_;
};

// What readLtbFile found besides the model.
struct LtbRead {
  bool opened = false;
  std::string reason;       // why the file could not be opened
  bool incomplete = false;  // the file ends inside the last value read
};

constexpr std::string_view INCOMPLETE_WARNING =
    "Warning: the file ends inside the last value read; it is converted incomplete.\n";

// Reads the file at path into model. A file that cannot be opened is no Stop:
// "Failed!... Closing" and "Could not open PATH: REASON" are printed and
// opened stays false; every other failure is a Stop. A file that ends inside
// the last value read converts, with INCOMPLETE_WARNING printed after the
// reading. Adds the detected game to options.profile when none was named.
LtbRead readLtbFile(const std::string& path, Model& model, Options& options, Console& console);

// The input path with its last three bytes replaced by "lta" (".lta"
// appended to a path shorter than three bytes).
std::string outputPathFor(const std::string& inputPath);

// Writes the document to the output file of path, atomically, and changes
// path to the output path. Failures are Stops with exit status 4 whose
// message ends in the system's reason.
void writeLtaFile(std::string& path, const Model& model, const Options& options, Console& console);

}  // namespace korvex
