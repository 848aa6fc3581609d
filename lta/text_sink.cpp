#include "lta/text_sink.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvex {

namespace {

constexpr std::align_val_t EXPANDED_ALIGNMENT{4096};

}  // namespace

FileSink::FileSink(std::FILE* file, bool crlf) : file_(file), crlf_(crlf) {
  // Chunks and blocks are large: through the file's buffer, a block whose
  // length is no multiple of it would take two writes, the second from a
  // misaligned address.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

FileSink::~FileSink() {
  if (expanded_ != nullptr) ::operator delete[](expanded_, EXPANDED_ALIGNMENT);
}

bool FileSink::put(const char* data, std::size_t n) {
  errno = 0;
  if (std::fwrite(data, 1, n, file_) == n) return true;
  ok_ = false;
  error_ = errno != 0 ? errno : EIO;
  return false;
}

std::size_t expandLineEnds(const char* data, std::size_t size, char* out) {
  char* o = out;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time. A block without "\n" is stored whole; in one
  // with line ends each piece up to a "\n" is stored as sixteen bytes from its
  // start, then "\r\n" after its own length, and the output goes on there
  // (what was stored past that is overwritten by what follows). The loads
  // stay within the input while 32 bytes of it remain, and the stores within
  // out, which takes up to twice the input.
  const __m128i lineEnd = _mm_set1_epi8('\n');
  while (size - i >= 32) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lineEnd)));
    std::size_t start = 0;
    while (marks != 0) {
      std::size_t at = static_cast<std::size_t>(std::countr_zero(marks));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + start)));
      o += at - start;
      o[0] = '\r';
      o[1] = '\n';
      o += 2;
      start = at + 1;
      marks &= marks - 1;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + start)));
    o += 16 - start;
    i += 16;
  }
#endif
  for (; i < size; ++i) {
    if (data[i] == '\n') *o++ = '\r';
    *o++ = data[i];
  }
  return static_cast<std::size_t>(o - out);
}

void FileSink::drain(const char* data, std::size_t size) {
  if (!ok_) return;
  if (!crlf_) {
    put(data, size);
    return;
  }
  // A chunk is expanded whole, so the system gets one write per chunk
  // (a write per line costs several times the formatting on some systems).
  if (expandedCapacity_ < 2 * size) {
    // Chunks are at most the 1 MiB buffer, so this happens once.
    constexpr std::size_t usual = std::size_t{2} << 20;
    std::size_t capacity = 2 * size > usual ? 2 * size : usual;
    if (expanded_ != nullptr) ::operator delete[](expanded_, EXPANDED_ALIGNMENT);
    expanded_ = nullptr;
    expandedCapacity_ = 0;
    expanded_ = static_cast<char*>(::operator new[](capacity, EXPANDED_ALIGNMENT));
    expandedCapacity_ = capacity;
  }
  put(expanded_, expandLineEnds(data, size, expanded_));
}

void FileSink::drainExpanded(const char* data, std::size_t size) {
  if (ok_) put(data, size);
}

MemorySink::~MemorySink() = default;

DiscardSink::~DiscardSink() = default;

const std::string& MemorySink::text() {
  flush();
  return text_;
}

void MemorySink::drain(const char* data, std::size_t size) {
  if (cut_) return;
  if (size > limit_ - text_.size()) {
    // Cut at the limit itself, wherever the chunks of text begin and end.
    text_.append(data, limit_ - text_.size());
    cut_ = true;
    throw Stop(std::string(TEXT_LIMIT_MESSAGE), EXIT_OK, false);
  }
  text_.append(data, size);
}

}  // namespace korvex
