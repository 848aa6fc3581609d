// The one byte reader of the LTB file.
//
// Every read and seek goes through ByteReader. A read that runs past the end
// of the file stores the bytes that were there, sets the rest of the
// destination to zero and marks the end of file; the next read or seek then
// stops the run (model/stop.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/stop.h"

namespace korvex {

// Reads either a file held in memory or an open file of known size through a
// window of 1 MiB (wider for contiguous()), so that a large model is never
// held twice in memory.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size)
      : window_(data), windowEnd_(size), size_(size) {}
  ByteReader(std::FILE* file, std::uint64_t size);
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  // guardedRead: reads n bytes into dst; bytes past the end of the file are
  // set to zero, so no caller ever sees bytes that the file did not give.
  void read(void* dst, std::int64_t n);
  // The same, but bytes past the end of the file keep what dst held: only for
  // a record that already holds values which the read overwrites.
  void readKeepingMissing(void* dst, std::int64_t n);
  // guardedSeek from the start of the file or from the current position.
  void seekFromStart(std::int64_t offset);
  void seekFromCurrent(std::int64_t offset);

  // Typed reads; a read cut short gives zeros in the missing bytes. The
  // common case, all bytes there, is inline; the rest goes through read().
  std::uint8_t u8() {
    std::uint8_t b[1];
    fetch(b, 1);
    return b[0];
  }
  std::uint16_t u16() {
    std::uint8_t b[2];
    fetch(b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::uint32_t u32() {
    std::uint8_t b[4];
    fetch(b, 4);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  }
  float f32() {
    std::uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  void f32x3(float* dst) { fetch(dst, 12); }
  // Three floats over values already held: a read cut short keeps the old
  // bytes where the file ends (see readKeepingMissing).
  void f32x3KeepingMissing(float* dst) { readKeepingMissing(dst, 12); }
  // Makes s n bytes long and reads n bytes into it; bytes past the end of the
  // file are zeros.
  void bytes(std::string& s, std::size_t n);

  // The next n bytes of the file in one run of memory, consumed; null, and
  // nothing consumed, when the file holds fewer than n bytes from here or
  // they are more than the window holds: the caller then reads them one by
  // one, which stops or marks the end of file as every read does.
  const std::uint8_t* contiguous(std::size_t n) {
    if (!eof_ && pos_ >= windowStart_ && pos_ <= windowEnd_ && n <= windowEnd_ - pos_) {
      const std::uint8_t* at = window_ + (pos_ - windowStart_);
      pos_ += n;
      return at;
    }
    return contiguousRefilled(n);
  }

  // Bytes consumed so far (the file size after a read ran past the end).
  std::size_t position() const { return pos_; }
  std::size_t size() const { return size_; }
  std::size_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
  bool endOfFile() const { return eof_; }

 private:
  void guard() const;
  // The short-read rule of every read: after the guard, how many of n bytes
  // the file still holds; take() copies them and marks the end of file when
  // they are fewer than n.
  std::size_t available(std::int64_t n) const;
  void take(std::uint8_t* dst, std::size_t have, std::int64_t n);
  // Copies up to n bytes; returns the number copied.
  std::size_t readSome(std::uint8_t* dst, std::int64_t n);
  // n bytes into dst: inline while they are all there, else through read(),
  // which stops or marks the end of file.
  void fetch(void* dst, std::size_t n) {
    if (!eof_ && pos_ >= windowStart_ && pos_ + n <= windowEnd_) {
      std::memcpy(dst, window_ + (pos_ - windowStart_), n);
      pos_ += n;
    } else {
      read(dst, static_cast<std::int64_t>(n));
    }
  }
  // Copies n bytes that the file holds from the current position on.
  void copyOut(std::uint8_t* dst, std::size_t n);
  // Moves the window of a file onto the current position.
  void refill();
  // contiguous() past the window: refills it when the n bytes fit in it.
  const std::uint8_t* contiguousRefilled(std::size_t n);

  const std::uint8_t* window_;   // bytes [windowStart_, windowEnd_) of the file
  std::size_t windowStart_ = 0;
  std::size_t windowEnd_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  // The widest window contiguous() makes.
  static constexpr std::size_t MAX_WINDOW = std::size_t{64} << 20;
  std::FILE* file_ = nullptr;  // not owned; null for a file in memory
  std::unique_ptr<std::uint8_t[]> buffer_;  // not zeroed: only bytes read are used
  std::size_t bufferSize_ = std::size_t{1} << 20;
};

// Reserves room for count elements of bytesEach file bytes, but never more than
// the rest of the file can hold: counts from the file are claims.
template <class Vector>
void reserveFromFile(Vector& v, std::uint64_t count, const ByteReader& in, std::size_t bytesEach) {
  std::uint64_t fits = bytesEach == 0 ? count : in.remaining() / bytesEach;
  std::uint64_t n = count < fits ? count : fits;
  v.reserve(static_cast<std::size_t>(n));
}

}  // namespace korvex
