// The sinks of the LTA writer: the buffered TextSink (lta/text_sink_base.h)
// drained to a file, to memory, or nowhere (a discarding sink does not even
// format its numbers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "lta/text_sink_base.h"
#include "model/stop.h"

namespace korvex {

// Copies data to out with every "\n" turned into "\r\n" and returns the
// length written; out has room for 2 x size bytes.
std::size_t expandLineEnds(const char* data, std::size_t size, char* out);

// Writes to a stdio file opened in binary mode and not yet written, one write
// per chunk straight from the chunk's memory (the file's own buffer is turned
// off); with crlf set every "\n" is stored as "\r\n" (expanded into a second
// buffer first). A write error is sticky and reported by ok(), with the errno
// value of the failed write in error().
class FileSink : public TextSink {
 public:
  FileSink(std::FILE* file, bool crlf);
  ~FileSink() override;
  bool ok() const { return ok_; }
  int error() const { return error_; }
  bool expandsLineEnds() const override { return crlf_; }

 protected:
  void drain(const char* data, std::size_t size) override;
  void drainExpanded(const char* data, std::size_t size) override;

 private:
  std::FILE* file_;
  bool crlf_;
  char* expanded_ = nullptr;  // crlf: the chunk with its line ends expanded (page-aligned)
  std::size_t expandedCapacity_ = 0;
  bool ok_ = true;
  int error_ = 0;

  // Writes n bytes; on failure clears ok_ and keeps the reason.
  bool put(const char* data, std::size_t n);
};

// The stop of a MemorySink whose limit is reached: the document is cut off
// there, which is no failure of the model, so the status is 0.
constexpr std::string_view TEXT_LIMIT_MESSAGE = "Text cut off at the limit of the memory sink";

// Keeps the text in memory; past an optional limit it keeps the text up to
// the limit, stops the conversion with TEXT_LIMIT_MESSAGE and status 0 and
// takes nothing more.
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
  bool cut_ = false;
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
