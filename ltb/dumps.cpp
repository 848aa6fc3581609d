#include "ltb/dumps.h"

#include "platform/files.h"
#include "text/number_format.h"

namespace korvex {

void DumpFile::open(const std::string& path, bool append) {
  close();
  file_ = openFile(path, append ? "a" : "w");
}

void DumpFile::close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

DumpFile& DumpFile::text(std::string_view s) {
  if (file_ != nullptr && !s.empty()) {
    std::size_t n = std::fwrite(s.data(), 1, s.size(), file_);
    (void)n;  // dump errors are not reported
  }
  return *this;
}

DumpFile& DumpFile::u32(std::uint32_t v) {
  char b[NUMBER_BUFFER];
  return text(std::string_view(b, static_cast<std::size_t>(formatU32(v, b) - b)));
}

DumpFile& DumpFile::u64(std::uint64_t v) {
  if (file_ != nullptr) std::fprintf(file_, "%llu", static_cast<unsigned long long>(v));
  return *this;
}

DumpFile& DumpFile::i32(std::int32_t v) {
  char b[NUMBER_BUFFER];
  return text(std::string_view(b, static_cast<std::size_t>(formatI32(v, b) - b)));
}

DumpFile& DumpFile::showpoint(float v) {
  if (file_ != nullptr) std::fprintf(file_, "%#g", static_cast<double>(v));
  return *this;
}

DumpFile& DumpFile::general(float v) {
  if (file_ != nullptr) std::fprintf(file_, "%g", static_cast<double>(v));
  return *this;
}

std::string dumpPath(const std::string& inputPath, std::string_view suffix) {
  std::string p = inputPath;
  p.append(suffix);
  return p;
}

std::string safeFileNamePart(std::string_view name) {
  std::string s(name);
  for (char& c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
        c == '<' || c == '>' || c == '|') {
      c = '_';
    }
  }
  return s;
}

}  // namespace korvex
