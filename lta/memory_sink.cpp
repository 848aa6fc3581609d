#include "lta/memory_sink.h"

namespace korvex {

MemorySink::~MemorySink() = default;

void MemorySink::drain(const char* data, std::size_t size) {
  if (cut_) return;
  std::string& text = stored();
  if (size > limit_ - text.size()) {
    // Cut at the limit itself, wherever the chunks of text begin and end.
    text.append(data, limit_ - text.size());
    cut_ = true;
    throw Stop(std::string(TEXT_LIMIT_MESSAGE), EXIT_OK, false);
  }
  text.append(data, size);
}

}  // namespace korvex
