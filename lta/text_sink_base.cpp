#include "lta/text_sink_base.h"

namespace korvex {

TextSink::TextSink() : buffer_(new char[CAPACITY]) {}

TextSink::~TextSink() { delete[] buffer_; }

void TextSink::flush() {
  if (used_ == 0) return;
  drain(buffer_, used_);
  drained_ += used_;
  used_ = 0;
}

void TextSink::appendLong(std::string_view s) {
  while (!s.empty()) {
    if (used_ == CAPACITY) flush();
    std::size_t room = CAPACITY - used_;
    std::size_t step = s.size() < room ? s.size() : room;
    std::memcpy(buffer_ + used_, s.data(), step);
    used_ += step;
    s.remove_prefix(step);
  }
}

}  // namespace korvex
