/*
 * Appends fields to a buffer in which used_ marks the end of the written bytes and the rest is
 * spare room. With a flush, a write that does not fit first hands the held bytes on; without one
 * the buffer grows until take(). A flushing sink needs a last finish(), or the bytes still held
 * never reach flush.
 */
#include "pack/byte_sink.h"

#include <algorithm>
#include <string>

#include "model/stop.h"

namespace korvex {

ByteSink::ByteSink(Flush flush, std::size_t chunkBytes)
    : flush_(std::move(flush)), chunkBytes_(std::max<std::size_t>(chunkBytes, 64)) {
  buffer_.resize(chunkBytes_);
}

void ByteSink::makeRoom(std::size_t n) {
  if (flush_) {
    finish();
    if (n > buffer_.size()) buffer_.resize(n);
    return;
  }
  // Doubling keeps many small writes cheap, and used_ + n covers one larger write: an empty buffer
  // asked for 4 bytes gets 256.
  buffer_.resize(std::max(used_ + n, 2 * buffer_.size() + 256));
}

void ByteSink::zeros(std::size_t n) {
  while (n > 0) {
    const std::size_t step = flush_ ? std::min(n, chunkBytes_) : n;
    std::memset(room(step), 0, step);
    n -= step;
  }
}

void ByteSink::name(std::string_view s) {
  if (s.size() > 0xFFFF) {
    throw Stop(std::string(KORVEX_FAILED_MESSAGE) + "a name of " + std::to_string(s.size()) +
                   " bytes reached the LTB file" + std::string(KORVEX_FAILED_END),
               EXIT_KORVEX_FAILED, false);
  }
  u16(static_cast<std::uint16_t>(s.size()));
  // In pieces of a chunk at most, so that a flushing sink keeps its size.
  while (!s.empty()) {
    const std::size_t step = flush_ ? std::min(s.size(), chunkBytes_) : s.size();
    std::memcpy(room(step), s.data(), step);
    s.remove_prefix(step);
  }
}

void ByteSink::finish() {
  if (!flush_ || used_ == 0) return;
  flush_(buffer_.data(), used_);
  flushed_ += used_;
  used_ = 0;
}

std::vector<std::uint8_t> ByteSink::take() {
  buffer_.resize(used_);
  std::vector<std::uint8_t> out = std::move(buffer_);
  buffer_.clear();
  used_ = 0;
  return out;
}

}  // namespace korvex
