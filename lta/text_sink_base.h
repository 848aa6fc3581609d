// The buffer of the one text sink: fixed fragments are appended whole and
// numbers are formatted straight into it; a derived sink drains it (to a file,
// to memory, or nowhere). The benchmark builds korvex a second time with a
// header of this name of its own (bench/baseline/), whose TextSink has the
// same members but passes every fragment and number to an iostream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/number_format.h"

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

}  // namespace korvex
