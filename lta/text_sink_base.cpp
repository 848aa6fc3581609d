#include "lta/text_sink_base.h"

#include <new>

namespace korvex {

// Page-aligned: the system copies a chunk out of an aligned buffer about
// twice as fast as out of one that is not.
TextSink::TextSink() : buffer_(static_cast<char*>(::operator new[](CAPACITY, std::align_val_t{PAGE}))) {}

TextSink::~TextSink() { ::operator delete[](buffer_, std::align_val_t{PAGE}); }

void TextSink::flush() {
  if (used_ == 0) return;
  drain(buffer_, used_);
  drained_ += used_;
  used_ = 0;
}

void TextSink::appendBlock(std::string_view block) {
  flush();
  if (block.empty()) return;
  drain(block.data(), block.size());
  drained_ += block.size();
}

void TextSink::appendExpandedBlock(std::string_view block, std::uint64_t textBytes) {
  flush();
  if (block.empty()) return;
  drainExpanded(block.data(), block.size());
  drained_ += textBytes;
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
