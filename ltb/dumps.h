// Debug dumps: plain-text files beside the input, written only with -debug.
//
// A dump that cannot be created, or whose path names a device, a pipe, a
// socket or a folder, is skipped silently. The text goes through a FileSink
// (text/sinks.h), which stores each "\n" as the platform's line end and
// writes in large pieces to a temporary file beside the dump, which closing
// renames onto it (replacing a link there, never writing through it). Closing
// happens in the destructor, so a stop keeps every line written before it; an
// interrupt removes the temporary file of a dump still open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/byte_strings.h"

namespace korvex {

class ContentHash;
class FileSink;
class OutputPlacer;
class TempFile;
struct RunContext;

class DumpFile {
 public:
  DumpFile();
  ~DumpFile();
  DumpFile(const DumpFile&) = delete;
  DumpFile& operator=(const DumpFile&) = delete;

  // Starts the file that replaces the one at path when closed, with the
  // modification time run.outputTime (when given), put in place by
  // run.placer (when given); namedByContent (a name that comes from the
  // file), only when run.dumpFilter allows path.
  void open(const std::string& path, const RunContext& run, bool namedByContent = false);
  void close();
  bool isOpen() const { return sink_ != nullptr; }

  DumpFile& text(std::string_view s);
  DumpFile& u32(std::uint32_t v);
  DumpFile& u64(std::uint64_t v);
  DumpFile& i32(std::int32_t v);
  DumpFile& showpoint(float v);  // "%#g": 1 is 1.00000
  DumpFile& general(float v);    // "%g": 1 is 1
  DumpFile& newline() { return text("\n"); }

 private:
  std::unique_ptr<TempFile> temp_;
  std::unique_ptr<ContentHash> hash_;  // of what sink_ writes
  std::unique_ptr<FileSink> sink_;     // into temp_'s file, while open
  const OutputPlacer* placer_ = nullptr;
  std::string path_;  // the dump's own path, while open
};

// Notes the path of every dump that this thread puts in place while the
// record lives (the innermost record when they nest): what one reading
// wrote, for a caller that may take its dumps back.
class DumpRecord {
 public:
  DumpRecord();
  ~DumpRecord();
  DumpRecord(const DumpRecord&) = delete;
  DumpRecord& operator=(const DumpRecord&) = delete;
  const std::vector<std::string>& written() const { return written_; }

 private:
  friend class DumpFile;
  std::vector<std::string> written_;
  DumpRecord* outer_;
};

// inputPath followed by suffix ("%s_Bones.txt" style names).
std::string dumpPath(const std::string& inputPath, std::string_view suffix);

// The name ends of a LOD's dumps after the input path, the mesh's name made
// safe: "_NAME_LOD2.txt" (its vertices and indices) and "_NAME_Weights[2].txt"
// (its weight blocks; the number as a signed 32-bit one).
std::string lodDumpSuffix(std::string_view meshName, std::uint32_t lodNumber);
std::string weightsDumpSuffix(std::string_view meshName, std::uint32_t lodNumber);

// A name from the file made safe as part of a file name: path separators,
// drive colons, wildcard and control bytes become '_'.
std::string safeFileNamePart(std::string_view name);

}  // namespace korvex
