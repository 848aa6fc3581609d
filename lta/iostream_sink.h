// The benchmark's iostream baseline of the text sink, compiled in place of the
// buffered sink when KORVEX_IOSTREAM_SINK is defined: every fragment and every
// number goes through one operator<< on a std::ostream in std::fixed with six
// decimals. The writers are the same sources as in korvex, so the two programs
// differ only in how text reaches the file. Included by lta/text_sink.h only.
#pragma once

#include <cstdint>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace korvex {

class TextSink {
 public:
  // os belongs to the derived sink and is not constructed yet: it is only
  // stored here, and the derived constructor calls useFixed6().
  explicit TextSink(std::ostream& os) : os_(os) {}
  virtual ~TextSink() = default;
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  void put(char c) { os_ << c; }
  void append(std::string_view s) { os_ << s; }
  void tabs(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) os_ << '\t';
  }
  void u32(std::uint32_t v) { os_ << v; }
  void i32(std::int32_t v) { os_ << v; }
  // A float is inserted as the double it promotes to: the same digits as
  // printf("%.6f").
  void f32(float v) { os_ << v; }
  void flush() { os_.flush(); }

 protected:
  void useFixed6() { os_ << std::fixed << std::setprecision(6); }

 private:
  std::ostream& os_;
};

// Writes to the file at path (its "\n" stays "\n"); ok() is false once the
// stream has failed.
class FileSink : public TextSink {
 public:
  explicit FileSink(const std::string& path) : TextSink(file_), file_(path, std::ios::binary | std::ios::trunc) {
    useFixed6();
  }
  bool ok() const { return file_.good(); }

 private:
  std::ofstream file_;
};

// Keeps the text in memory; the limit is checked when the text is taken.
class MemorySink : public TextSink {
 public:
  explicit MemorySink(std::size_t limit = SIZE_MAX) : TextSink(text_), limit_(limit) { useFixed6(); }
  const std::string& text() {
    copy_ = text_.str();
    if (copy_.size() > limit_) throw Stop(std::string(TEXT_LIMIT_MESSAGE), EXIT_OK, false);
    return copy_;
  }

 private:
  std::ostringstream text_;
  std::string copy_;
  std::size_t limit_;
};

// Drops all text: a stream without a buffer takes nothing.
class DiscardSink : public TextSink {
 public:
  DiscardSink() : TextSink(stream_), stream_(nullptr) {}

 private:
  std::ostream stream_;
};

}  // namespace korvex
