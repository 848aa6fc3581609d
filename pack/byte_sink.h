// The one byte sink of the packer: every field of the LTB file goes through
// it, little-endian whatever the machine, into a buffer that grows or that is
// handed on in chunks (to a file, or nowhere when only the size is counted).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace korvex {

class ByteSink {
 public:
  // Takes the bytes of each full chunk, and the rest at finish().
  using Flush = std::function<void(const std::uint8_t* data, std::size_t size)>;

  // Keeps every byte: take() hands them over.
  ByteSink() = default;
  // Hands each chunk of chunkBytes to flush and keeps none.
  explicit ByteSink(Flush flush, std::size_t chunkBytes = std::size_t{1} << 20);
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;

  void u8(std::uint8_t v) { *room(1) = v; }
  void u16(std::uint16_t v) {
    std::uint8_t* p = room(2);
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
  }
  void u32(std::uint32_t v) {
    std::uint8_t* p = room(4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  void f32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    u32(bits);
  }
  void f32s(const float* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) f32(v[i]);
  }
  void zeros(std::size_t n);
  // A name: its u16 length, then its bytes. The packer checks every name's
  // length against the model's record first; one longer here is korvex's
  // own fault (status 7).
  void name(std::string_view s);

  // Room for n bytes in a sink without flush, taken at once.
  void reserve(std::size_t n) {
    if (!flush_ && n > buffer_.size()) buffer_.resize(n);
  }

  // Bytes written so far, flushed ones included.
  std::uint64_t size() const { return flushed_ + used_; }
  // Hands the bytes held to flush (a sink without one keeps them).
  void finish();
  // The bytes of a sink without flush.
  std::vector<std::uint8_t> take();

 private:
  // n bytes to write at the end (n at most a chunk, or any n without flush).
  std::uint8_t* room(std::size_t n) {
    if (used_ + n > buffer_.size()) makeRoom(n);
    std::uint8_t* p = buffer_.data() + used_;
    used_ += n;
    return p;
  }
  void makeRoom(std::size_t n);

  Flush flush_;
  std::size_t chunkBytes_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  std::uint64_t flushed_ = 0;
};

}  // namespace korvex
