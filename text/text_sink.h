// TextSink, the one buffer every text output goes through (the LTA file, the
// dumps, the console, the console files): fixed fragments are appended whole
// and numbers are formatted straight into it; each chunk it hands on has its
// line ends stored as the sink was made to store them (text/line_ends.h), and
// a derived sink drains it (to a file, to memory, to the console, or nowhere).
// The benchmark builds korvex a second time with a header of this name of its
// own (bench/baseline/), whose TextSink has the same members but passes every
// fragment and number to an iostream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/line_ends.h"
#include "text/number_format.h"

namespace korvex {

// Copies n bytes with fixed-size moves that the compiler inlines, for the
// short fragments and numbers of the writer: a call into the C library per
// fragment costs more than the copy, and much more where that library copies
// short runs a byte at a time. Long runs go to memcpy.
inline void copyFragment(char* to, const char* from, std::size_t n) {
  if (n > 64) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    // Blocks of 16, the last one ending exactly at n (it may overlap).
    for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

class TextSink {
 public:
  // The buffer of a document; text that comes a line at a time (the console,
  // the dumps) takes a smaller one, which the C library's heap holds: a large
  // one is mapped and unmapped for each sink, which costs every thread of the
  // process a pause (folder mode makes a console per file).
  static constexpr std::size_t CAPACITY = std::size_t{1} << 20;
  static constexpr std::size_t LINE_CAPACITY = std::size_t{64} << 10;
  static constexpr std::size_t PAGE = 4096;  // the buffer's alignment

  // With crlf every "\n" is stored as "\r\n" (a text file on Windows);
  // capacity is at least NUMBER_BUFFER.
  explicit TextSink(bool crlf = false, std::size_t capacity = CAPACITY);
  virtual ~TextSink();
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  void put(char c) {
    if (used_ == capacity_) flush();
    buffer_[used_++] = c;
  }
  void append(std::string_view s) {
    if (s.size() > capacity_ - used_) {
      appendLong(s);
      return;
    }
    copyFragment(buffer_ + used_, s.data(), s.size());
    used_ += s.size();
  }
  void tabs(std::size_t n) {
    static constexpr char TABS[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    if (n <= 16 && capacity_ - used_ >= n) {
      copyFragment(buffer_ + used_, TABS, n);
      used_ += n;
      return;
    }
    while (n > 0) {
      if (used_ == capacity_) flush();
      std::size_t room = capacity_ - used_;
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
  void u64(std::uint64_t v) {
    if (discard_) return;
    reserve();
    used_ = static_cast<std::size_t>(formatU64(v, buffer_ + used_) - buffer_);
  }
  void f32(float v) {
    if (discard_) return;
    reserve();
    used_ = static_cast<std::size_t>(formatFixed6(v, buffer_ + used_) - buffer_);
  }
  // The dumps' "%g" and "%#g" of a float (formatGeneral6, formatShowpoint6).
  void general6(float v) {
    if (discard_) return;
    reserve();
    used_ = static_cast<std::size_t>(formatGeneral6(static_cast<double>(v), buffer_ + used_) - buffer_);
  }
  void showpoint6(float v) {
    if (discard_) return;
    reserve();
    used_ = static_cast<std::size_t>(formatShowpoint6(static_cast<double>(v), buffer_ + used_) - buffer_);
  }

  // Hands the buffered text to drain(), its line ends expanded when the
  // sink stores "\r\n"; allocates nothing (a destructor may flush).
  void flush();
  // Hands block to drain() after the buffered text, expanded as flush()
  // does and not copied into the buffer: for long stretches formatted
  // elsewhere, which a copy into the buffer only slows.
  void appendBlock(std::string_view block);
  // Whether the sink stores each "\n" as "\r\n" (a text file on Windows).
  bool expandsLineEnds() const { return crlf_; }
  // appendBlock for a block whose line ends are already as the sink stores
  // them (expanded elsewhere, by the thread that formatted it); textBytes is
  // its length before.
  void appendExpandedBlock(std::string_view block, std::uint64_t textBytes);
  // The buffered text, not yet drained; dropPending() forgets it.
  std::string_view pending() const { return {buffer_, used_}; }
  void dropPending() { used_ = 0; }
  // Bytes handed to the sink so far.
  std::uint64_t written() const { return drained_ + used_; }

 protected:
  struct Discarding {};
  // A sink that drops its numbers unformatted (for DiscardSink).
  explicit TextSink(Discarding) : TextSink() { discard_ = true; }
  // Takes the text as stored: with crlf every "\n" is "\r\n".
  virtual void drain(const char* data, std::size_t size) = 0;

 private:
  // Room for any number (NUMBER_BUFFER holds DUMP_FLOAT_BUFFER too).
  void reserve() {
    static_assert(NUMBER_BUFFER >= DUMP_FLOAT_BUFFER);
    if (capacity_ - used_ < static_cast<std::size_t>(NUMBER_BUFFER)) flush();
  }
  void appendLong(std::string_view s);
  // Drains text, expanded first with crlf.
  void store(const char* data, std::size_t size);

  char* buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  std::uint64_t drained_ = 0;
  bool discard_ = false;
  bool crlf_;
  char* expanded_ = nullptr;  // crlf: a chunk with its line ends expanded (page-aligned)
  std::size_t expandedCapacity_ = 0;
};

}  // namespace korvex
