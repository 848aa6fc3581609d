// The sinks the LTA document is written to: those of text/sinks.h (a file, a
// string, nowhere) and MemorySink, the in-memory sink of the fuzz harness and
// the tests, which can cut a document off at a limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/stop.h"
#include "text/sinks.h"

namespace korvex {

// The stop of a MemorySink whose limit is reached: the document is cut off
// there, which is no failure of the model, so the status is 0.
constexpr std::string_view TEXT_LIMIT_MESSAGE = "Text cut off at the limit of the memory sink";

// Keeps the text in memory; past an optional limit it keeps the text up to
// the limit, stops the conversion with TEXT_LIMIT_MESSAGE and status 0 and
// takes nothing more.
class MemorySink : public StringSink {
 public:
  explicit MemorySink(std::size_t limit = SIZE_MAX) : limit_(limit) {}
  ~MemorySink() override;

 protected:
  void drain(const char* data, std::size_t size) override;

 private:
  std::size_t limit_;
  bool cut_ = false;
};

}  // namespace korvex
