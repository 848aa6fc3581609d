#include "ltb/dumps.h"

#include <charconv>

#include "model/options.h"
#include "platform/files.h"
#include "text/number_format.h"

namespace korvex {

DumpFile::DumpFile() = default;

DumpFile::~DumpFile() { close(); }

void DumpFile::open(const std::string& path, const std::optional<std::filesystem::file_time_type>& time,
                    const DumpFilter* filter) {
  close();
  if (filter != nullptr && !filter->allows(path)) return;
  // A device, a pipe or a socket there is never replaced (a link is).
  if (isSpecialFile(path, false)) return;
  temp_ = std::make_unique<TempFile>(path);
  if (!temp_->isOpen()) {
    temp_.reset();
    return;
  }
  temp_->setModificationTime(time);
  file_ = temp_->file();
  if (buffer_ == nullptr) buffer_.reset(new char[CAPACITY]);
}

void DumpFile::flush() {
  if (used_ > 0) {
    std::size_t n = std::fwrite(buffer_.get(), 1, used_, file_);
    (void)n;  // dump errors are not reported
  }
  used_ = 0;
}

void DumpFile::close() {
  if (file_ != nullptr) {
    flush();
    file_ = nullptr;
    bool committed = temp_->commit();
    (void)committed;  // nor is a dump that cannot be renamed into place
    temp_.reset();
  }
}

DumpFile& DumpFile::text(std::string_view s) {
  if (file_ == nullptr) return *this;
  for (char c : s) {
    // Room for a line end of two bytes.
    if (CAPACITY - used_ < 2) flush();
    if (c == '\n' && TEXT_FILES_USE_CRLF) buffer_[used_++] = '\r';
    buffer_[used_++] = c;
  }
  return *this;
}

DumpFile& DumpFile::u32(std::uint32_t v) {
  char b[NUMBER_BUFFER];
  return text(std::string_view(b, static_cast<std::size_t>(formatU32(v, b) - b)));
}

DumpFile& DumpFile::u64(std::uint64_t v) {
  char b[24];
  return text(std::string_view(b, static_cast<std::size_t>(std::to_chars(b, b + sizeof b, v).ptr - b)));
}

DumpFile& DumpFile::i32(std::int32_t v) {
  char b[NUMBER_BUFFER];
  return text(std::string_view(b, static_cast<std::size_t>(formatI32(v, b) - b)));
}

DumpFile& DumpFile::showpoint(float v) {
  char b[DUMP_FLOAT_BUFFER];
  return text(std::string_view(b, static_cast<std::size_t>(formatShowpoint6(static_cast<double>(v), b) - b)));
}

DumpFile& DumpFile::general(float v) {
  char b[DUMP_FLOAT_BUFFER];
  return text(std::string_view(b, static_cast<std::size_t>(formatGeneral6(static_cast<double>(v), b) - b)));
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
