// The benchmark's iostream baseline of TextSink: korvex_iostream is korvex
// built with this header in place of text/text_sink.h, so the two programs
// share every writer and every derived sink and differ only in how text gets
// into the buffer. Here every fragment and every number is one operator<< on a
// std::ostream in std::fixed with six decimals, over a stream buffer of 8 KiB
// (what std::ofstream uses) that hands its text to drain(), with its line ends
// expanded by the same function as the buffered sink's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <streambuf>
#include <string_view>
#include <vector>

#include "text/line_ends.h"
#include "text/number_format.h"

namespace korvex {

class TextSink {
 public:
  static constexpr std::size_t CAPACITY = std::size_t{1} << 20;
  static constexpr std::size_t LINE_CAPACITY = std::size_t{64} << 10;
  virtual ~TextSink() = default;
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  void put(char c) { stream_ << c; }
  void append(std::string_view s) { stream_ << s; }
  void tabs(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) stream_ << '\t';
  }
  void u32(std::uint32_t v) { stream_ << v; }
  void i32(std::int32_t v) { stream_ << v; }
  void u64(std::uint64_t v) { stream_ << v; }
  // A float is inserted as the double it promotes to: the same digits as
  // printf("%.6f").
  void f32(float v) { stream_ << v; }
  // The dumps' formats, which the benchmark does not time.
  void general6(float v) {
    char b[DUMP_FLOAT_BUFFER];
    stream_.write(b, formatGeneral6(static_cast<double>(v), b) - b);
  }
  void showpoint6(float v) {
    char b[DUMP_FLOAT_BUFFER];
    stream_.write(b, formatShowpoint6(static_cast<double>(v), b) - b);
  }

  void flush() { stream_.flush(); }
  void appendBlock(std::string_view block) { stream_ << block; }
  bool expandsLineEnds() const { return crlf_; }
  // The baseline writes on one thread, where no block comes expanded.
  void appendExpandedBlock(std::string_view block, std::uint64_t) {
    stream_.flush();
    drain(block.data(), block.size());
  }
  std::string_view pending() const { return buffer_.pending(); }
  void dropPending() { buffer_.dropPending(); }
  std::uint64_t written() const { return buffer_.written(); }

 protected:
  struct Discarding {};
  // The capacity is the buffered sink's; the stream buffer is always 8 KiB.
  explicit TextSink(bool crlf = false, std::size_t = CAPACITY) : crlf_(crlf), buffer_(*this), stream_(&buffer_) {
    stream_ << std::fixed << std::setprecision(6);
  }
  // A stream that has failed takes nothing: the discarding sink.
  explicit TextSink(Discarding) : TextSink() { stream_.setstate(std::ios::badbit); }
  virtual void drain(const char* data, std::size_t size) = 0;

 private:
  class DrainBuffer : public std::streambuf {
   public:
    explicit DrainBuffer(TextSink& sink) : sink_(sink) { setp(bytes_, bytes_ + sizeof bytes_); }
    std::uint64_t written() const { return drained_ + static_cast<std::uint64_t>(pptr() - pbase()); }
    std::string_view pending() const { return {pbase(), static_cast<std::size_t>(pptr() - pbase())}; }
    void dropPending() { setp(bytes_, bytes_ + sizeof bytes_); }

   protected:
    int_type overflow(int_type c) override {
      drainAll();
      if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
      }
      return traits_type::not_eof(c);
    }
    int sync() override {
      drainAll();
      return 0;
    }

   private:
    void drainAll() {
      std::size_t n = static_cast<std::size_t>(pptr() - pbase());
      if (n > 0 && sink_.crlf_) {
        expanded_.resize(2 * n);
        sink_.drain(expanded_.data(), expandLineEnds(pbase(), n, expanded_.data()));
      } else if (n > 0) {
        sink_.drain(pbase(), n);
      }
      drained_ += n;
      setp(bytes_, bytes_ + sizeof bytes_);
    }

    TextSink& sink_;
    char bytes_[8192];
    std::vector<char> expanded_;
    std::uint64_t drained_ = 0;
  };

  bool crlf_;
  DrainBuffer buffer_;
  std::ostream stream_;
};

}  // namespace korvex
