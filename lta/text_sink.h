// The one text sink of the LTA writer: a large buffer drained to a file, to
// memory, or nowhere (a discarding sink does not even format its numbers).
// Fixed fragments are appended whole; numbers are formatted straight into the
// buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "model/stop.h"
#include "text/number_format.h"

#ifdef KORVEX_IOSTREAM_SINK
#include "lta/iostream_sink.h"
#else

namespace korvex {

class TextSink {
 public:
  static constexpr std::size_t CAPACITY = std::size_t{1} << 20;

  TextSink();
  virtual ~TextSink();
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  void put(char c) {
    if (used_ == CAPACITY) flush();
    buffer_[used_++] = c;
  }
  void append(std::string_view s) {
    if (s.size() > CAPACITY - used_) {
      appendLong(s);
      return;
    }
    std::memcpy(buffer_ + used_, s.data(), s.size());
    used_ += s.size();
  }
  void tabs(std::size_t n) {
    while (n > 0) {
      if (used_ == CAPACITY) flush();
      std::size_t room = CAPACITY - used_;
      std::size_t step = n < room ? n : room;
      std::memset(buffer_ + used_, '\t', step);
      used_ += step;
      n -= step;
    }
  }
  void u32(std::uint32_t v) {
    if (discard_) return;
    reserve();
    used_ = static_cast<std::size_t>(formatU32(v, buffer_ + used_) - buffer_);
  }
  void i32(std::int32_t v) {
    if (discard_) return;
    reserve();
    used_ = static_cast<std::size_t>(formatI32(v, buffer_ + used_) - buffer_);
  }
  void f32(float v) {
    if (discard_) return;
    reserve();
    used_ = static_cast<std::size_t>(formatFixed6(v, buffer_ + used_) - buffer_);
  }

  // Hands the buffered text to drain().
  void flush();
  // Bytes handed to the sink so far.
  std::uint64_t written() const { return drained_ + used_; }

 protected:
  struct Discarding {};
  // A sink that drops its numbers unformatted (for DiscardSink).
  explicit TextSink(Discarding) : TextSink() { discard_ = true; }
  virtual void drain(const char* data, std::size_t size) = 0;

 private:
  void reserve() {
    if (CAPACITY - used_ < static_cast<std::size_t>(NUMBER_BUFFER)) flush();
  }
  void appendLong(std::string_view s);

  char* buffer_;
  std::size_t used_ = 0;
  std::uint64_t drained_ = 0;
  bool discard_ = false;
};

// Writes to an open stdio file opened in binary mode; with crlf set every "\n"
// is stored as "\r\n". A write error is sticky and reported by ok().
class FileSink : public TextSink {
 public:
  FileSink(std::FILE* file, bool crlf) : file_(file), crlf_(crlf) {}
  ~FileSink() override;
  bool ok() const { return ok_; }

 protected:
  void drain(const char* data, std::size_t size) override;

 private:
  std::FILE* file_;
  bool crlf_;
  bool ok_ = true;
};

// The stop of a MemorySink whose limit is reached: the document is cut off
// there, which is no failure of the model, so the status is 0.
constexpr std::string_view TEXT_LIMIT_MESSAGE = "Text cut off at the limit of the memory sink\n";

// Keeps the text in memory; past an optional limit it stops the conversion
// with TEXT_LIMIT_MESSAGE and status 0.
class MemorySink : public TextSink {
 public:
  explicit MemorySink(std::size_t limit = SIZE_MAX) : limit_(limit) {}
  ~MemorySink() override;
  // Flushes and returns the text.
  const std::string& text();

 protected:
  void drain(const char* data, std::size_t size) override;

 private:
  std::string text_;
  std::size_t limit_;
};

// Drops all text, numbers unformatted: a trial write that only finds out
// whether the writer gets through a model, at the cost of walking it.
class DiscardSink : public TextSink {
 public:
  DiscardSink() : TextSink(Discarding{}) {}
  ~DiscardSink() override;

 protected:
  void drain(const char*, std::size_t) override {}
};

}  // namespace korvex

#endif  // KORVEX_IOSTREAM_SINK
