// Debug dumps: plain-text files beside the input, written only with -debug.
//
// A dump that cannot be created is skipped silently. Files are opened in
// text mode, so each "\n" becomes the platform's line end. Closing happens in
// the destructor, so a stop keeps every line written before it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "text/byte_strings.h"

namespace korvex {

class DumpFile {
 public:
  DumpFile() = default;
  ~DumpFile() { close(); }
  DumpFile(const DumpFile&) = delete;
  DumpFile& operator=(const DumpFile&) = delete;

  // Replaces (or, with append, extends) the file at path.
  void open(const std::string& path, bool append = false);
  void close();
  bool isOpen() const { return file_ != nullptr; }

  DumpFile& text(std::string_view s);
  DumpFile& u32(std::uint32_t v);
  DumpFile& u64(std::uint64_t v);
  DumpFile& i32(std::int32_t v);
  DumpFile& showpoint(float v);  // "%#g": 1 is 1.00000
  DumpFile& general(float v);    // "%g": 1 is 1
  DumpFile& newline() { return text("\n"); }

 private:
  std::FILE* file_ = nullptr;
};

// inputPath followed by suffix ("%s_Bones.txt" style names).
std::string dumpPath(const std::string& inputPath, std::string_view suffix);

// A name from the file made safe as part of a file name: path separators,
// drive colons, wildcard and control bytes become '_'.
std::string safeFileNamePart(std::string_view name);

}  // namespace korvex
