#include "lta/text_sink.h"

#include <cerrno>

namespace korvex {

FileSink::~FileSink() = default;

bool FileSink::put(const char* data, std::size_t n) {
  errno = 0;
  if (std::fwrite(data, 1, n, file_) == n) return true;
  ok_ = false;
  error_ = errno != 0 ? errno : EIO;
  return false;
}

void FileSink::drain(const char* data, std::size_t size) {
  if (!ok_) return;
  if (!crlf_) {
    put(data, size);
    return;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != '\n') continue;
    std::size_t n = i - start;
    if ((n > 0 && !put(data + start, n)) || !put("\r\n", 2)) return;
    start = i + 1;
  }
  std::size_t n = size - start;
  if (n > 0) put(data + start, n);
}

MemorySink::~MemorySink() = default;

DiscardSink::~DiscardSink() = default;

const std::string& MemorySink::text() {
  flush();
  return text_;
}

void MemorySink::drain(const char* data, std::size_t size) {
  if (size > limit_ - text_.size()) throw Stop(std::string(TEXT_LIMIT_MESSAGE), EXIT_OK, false);
  text_.append(data, size);
}

}  // namespace korvex
