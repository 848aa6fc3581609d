#include "text/text_sink.h"

#include <new>

namespace korvex {

// Page-aligned: the system copies a chunk out of an aligned buffer about
// twice as fast as out of one that is not.
TextSink::TextSink(bool crlf)
    : buffer_(static_cast<char*>(::operator new[](CAPACITY, std::align_val_t{PAGE}))), crlf_(crlf) {}

TextSink::~TextSink() {
  ::operator delete[](buffer_, std::align_val_t{PAGE});
  if (expanded_ != nullptr) ::operator delete[](expanded_, std::align_val_t{PAGE});
}

void TextSink::store(const char* data, std::size_t size) {
  if (!crlf_) {
    drain(data, size);
    return;
  }
  // A chunk is expanded whole, so that a file gets one write per chunk (a
  // write per line costs several times the formatting on some systems).
  if (expandedCapacity_ < 2 * size) {
    // Chunks are at most the buffer, so this happens once but for a long
    // block of appendBlock.
    constexpr std::size_t usual = 2 * CAPACITY;
    const std::size_t capacity = 2 * size > usual ? 2 * size : usual;
    if (expanded_ != nullptr) ::operator delete[](expanded_, std::align_val_t{PAGE});
    expanded_ = nullptr;
    expandedCapacity_ = 0;
    expanded_ = static_cast<char*>(::operator new[](capacity, std::align_val_t{PAGE}));
    expandedCapacity_ = capacity;
  }
  drain(expanded_, expandLineEnds(data, size, expanded_));
}

void TextSink::flush() {
  if (used_ == 0) return;
  store(buffer_, used_);
  drained_ += used_;
  used_ = 0;
}

void TextSink::appendBlock(std::string_view block) {
  flush();
  if (block.empty()) return;
  store(block.data(), block.size());
  drained_ += block.size();
}

void TextSink::appendExpandedBlock(std::string_view block, std::uint64_t textBytes) {
  flush();
  if (block.empty()) return;
  drain(block.data(), block.size());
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
