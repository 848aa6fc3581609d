#include "text/text_sink.h"

#include <new>

namespace korvex {

namespace {

// Page-aligned: the system copies a chunk out of an aligned buffer about
// twice as fast as out of one that is not.
char* newBuffer(std::size_t size) { return static_cast<char*>(::operator new[](size, std::align_val_t{TextSink::PAGE})); }
void deleteBuffer(char* buffer) { ::operator delete[](buffer, std::align_val_t{TextSink::PAGE}); }

}  // namespace

TextSink::TextSink(bool crlf, std::size_t capacity)
    : buffer_(newBuffer(capacity)), capacity_(capacity), crlf_(crlf) {
  if (!crlf_) return;
  // Made here, so that a flush never allocates (a destructor flushes the
  // dumps, also while a stop unwinds).
  try {
    expanded_ = newBuffer(2 * capacity_);
  } catch (...) {
    deleteBuffer(buffer_);
    throw;
  }
  expandedCapacity_ = 2 * capacity_;
}

TextSink::~TextSink() {
  deleteBuffer(buffer_);
  if (expanded_ != nullptr) deleteBuffer(expanded_);
}

void TextSink::store(const char* data, std::size_t size) {
  if (!crlf_) {
    drain(data, size);
    return;
  }
  // A chunk is expanded whole, so that a file gets one write per chunk (a
  // write per line costs several times the formatting on some systems).
  if (expandedCapacity_ < 2 * size) {
    // Only a block of appendBlock longer than the buffer gets here.
    deleteBuffer(expanded_);
    expanded_ = nullptr;
    expandedCapacity_ = 0;
    expanded_ = newBuffer(2 * size);
    expandedCapacity_ = 2 * size;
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
    if (used_ == capacity_) flush();
    std::size_t room = capacity_ - used_;
    std::size_t step = s.size() < room ? s.size() : room;
    std::memcpy(buffer_ + used_, s.data(), step);
    used_ += step;
    s.remove_prefix(step);
  }
}

}  // namespace korvex
