// The text sinks over TextSink (text/text_sink.h): to a stdio file, to a
// string, or nowhere (a discarding sink does not even format its numbers).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "text/text_sink.h"

namespace korvex {

class ContentHash;

// Writes to a stdio file opened in binary mode and not yet written, one write
// per chunk straight from the chunk's memory (the file's own buffer is turned
// off). A write error is sticky and reported by ok(), with the errno value of
// the failed write in error(); nothing is written after it.
class FileSink : public TextSink {
 public:
  // With crlf every "\n" is stored as "\r\n"; with hash, every byte written
  // is added to it.
  FileSink(std::FILE* file, bool crlf, std::size_t capacity = CAPACITY, ContentHash* hash = nullptr);
  ~FileSink() override;
  bool ok() const { return ok_; }
  int error() const { return error_; }

 protected:
  void drain(const char* data, std::size_t size) override;

 private:
  std::FILE* file_;
  ContentHash* hash_;
  bool ok_ = true;
  int error_ = 0;
};

// Keeps the text in memory, as stored (with crlf, every "\n" as "\r\n").
class StringSink : public TextSink {
 public:
  explicit StringSink(bool crlf = false, std::size_t capacity = CAPACITY) : TextSink(crlf, capacity) {}
  ~StringSink() override;
  // Flushes and returns the text.
  const std::string& text();

 protected:
  void drain(const char* data, std::size_t size) override;
  // The text drained so far (for a sink that limits it).
  std::string& stored() { return text_; }

 private:
  std::string text_;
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
