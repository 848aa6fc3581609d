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
// The dumps of -debug are named after dumpBase (empty: after path).
LtbRead readLtbFile(const std::string& path, Model& model, Options& options, Console& console,
                    const std::string& dumpBase = {});

// The input path with its last three bytes replaced by "lta" (".lta"
// appended to a path shorter than three bytes).
std::string outputPathFor(const std::string& inputPath);

// The same with "png": the picture of -preview.
std::string picturePathFor(const std::string& path);

// Where one conversion writes: the LTA file, the path whose name the dumps
// (and folder mode's console file) extend, and the picture of -preview.
struct OutputPaths {
  std::string lta;
  std::string dumpBase;
  std::string picture;
  bool followLtaLink = false;  // the user named the LTA file (-o): a link there is written through
};

// Beside the input, as without -o and -out.
OutputPaths outputsBeside(const std::string& inputPath);
// -o PATH: the LTA file at ltaPath (a link there followed), the dumps beside
// it after the input's file name, the picture at ltaPath with "png" for its
// last three bytes.
OutputPaths outputsAt(const std::string& inputPath, const std::string& ltaPath);
// -out DIR: the input's relative path (a folder's model) or its file name
// (a single input), below folder.
OutputPaths outputsBelow(const std::string& folder, const std::string& relative);

// The last part of a path, after its last separator.
std::string fileNamePart(const std::string& path);
// folder and relative ("/" separated) as one path, with one separator between.
std::string joinPath(const std::string& folder, const std::string& relative);

// Creates the folders above path that are missing; false (and the system's
// error in ec) when that fails.
bool createParentFolders(const std::string& path, std::error_code& ec);
bool createParentFolders(const std::string& path);

// How a write treats a symbolic link at its path: a path the user named is
// written through it (the file it leads to is replaced, the link stays);
// every path korvex derives replaces the link itself, so that its target is
// never written.
enum class AtLink { Follow, Replace };

// Writes bytes to path atomically (a temporary file beside the file it
// replaces, renamed into place), creating the folders above it. A device, a
// pipe or a socket is never replaced. Returns the reason when that fails,
// else an empty string.
std::string writeWholeFile(const std::string& path, std::string_view bytes, AtLink link);

// The folder below root on the way to root joined with relative that is a
// symbolic link (a file written there would land elsewhere), or an empty
// string when there is none.
std::string linkedFolderOnTheWay(const std::string& root, const std::string& relative);

// Writes png (see pictureBytes in preview/picture.h) to output, atomically,
// replacing a link there. That it replaces no input or other output of the
// run is checked before the run reads anything (app/output_plan). Failures
// are Stops with exit status 4.
void writePictureFile(const std::string& output, const std::string& png);

// Writes the document to outputs.lta, atomically, checked as the picture is.
// Failures are Stops with exit status 4 whose message ends in the system's
// reason.
void writeLtaFile(const OutputPaths& outputs, const Model& model,
                  const Options& options, Console& console);

}  // namespace korvex
