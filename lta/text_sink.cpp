#include "lta/text_sink.h"

namespace korvex {

FileSink::~FileSink() = default;

void FileSink::drain(const char* data, std::size_t size) {
  if (!ok_) return;
  if (!crlf_) {
    if (std::fwrite(data, 1, size, file_) != size) ok_ = false;
    return;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != '\n') continue;
    std::size_t n = i - start;
    if ((n > 0 && std::fwrite(data + start, 1, n, file_) != n) || std::fwrite("\r\n", 1, 2, file_) != 2) {
      ok_ = false;
      return;
    }
    start = i + 1;
  }
  std::size_t n = size - start;
  if (n > 0 && std::fwrite(data + start, 1, n, file_) != n) ok_ = false;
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
