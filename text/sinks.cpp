#include "text/sinks.h"

#include <cerrno>

#include "text/content_hash.h"

namespace korvex {

FileSink::FileSink(std::FILE* file, bool crlf, std::size_t capacity, ContentHash* hash)
    : TextSink(crlf, capacity), file_(file), hash_(hash) {
  // Chunks and blocks are large: through the file's buffer, a block whose
  // length is no multiple of it would take two writes, the second from a
  // misaligned address.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

FileSink::~FileSink() = default;

void FileSink::drain(const char* data, std::size_t size) {
  if (!ok_) return;
  if (hash_ != nullptr) hash_->add(data, size);
  errno = 0;
  if (std::fwrite(data, 1, size, file_) == size) return;
  ok_ = false;
  error_ = errno != 0 ? errno : EIO;
}

StringSink::~StringSink() = default;

const std::string& StringSink::text() {
  flush();
  return text_;
}

void StringSink::drain(const char* data, std::size_t size) { text_.append(data, size); }

DiscardSink::~DiscardSink() = default;

}  // namespace korvex
