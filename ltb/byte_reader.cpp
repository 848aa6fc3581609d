#include "ltb/byte_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace korvex {

void ByteReader::guard() const {
  if (eof_) stopWithError(END_OF_FILE_MESSAGE, EXIT_END_OF_FILE);
}

ByteReader::ByteReader(std::FILE* file, std::uint64_t size)
    : window_(nullptr), windowEnd_(0), size_(static_cast<std::size_t>(size)), file_(file) {
  buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(bufferSize_);
  window_ = buffer_.get();
}

void ByteReader::refill() {
  // A file that gives fewer bytes than its size said (it shrank, or a read
  // error) has ended unexpectedly.
  if (file_ == nullptr || !seekFile(file_, pos_)) stopWithError(END_OF_FILE_MESSAGE, EXIT_END_OF_FILE);
  std::size_t want = std::min(bufferSize_, size_ - pos_);
  std::size_t got = std::fread(buffer_.get(), 1, want, file_);
  if (got == 0) stopWithError(END_OF_FILE_MESSAGE, EXIT_END_OF_FILE);
  windowStart_ = pos_;
  windowEnd_ = pos_ + got;
}

const std::uint8_t* ByteReader::contiguousRefilled(std::size_t n) {
  if (eof_ || file_ == nullptr || n > remaining() || n > MAX_WINDOW) return nullptr;
  // A run longer than the window (a LOD's vertex records) widens it: bytes
  // the file holds, so the window never outgrows the file.
  if (n > bufferSize_) {
    buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(n);
    bufferSize_ = n;
    window_ = buffer_.get();
    windowStart_ = 0;
    windowEnd_ = 0;
  }
  refill();
  if (n > windowEnd_ - pos_) return nullptr;
  const std::uint8_t* at = window_;
  pos_ += n;
  return at;
}

void ByteReader::copyOut(std::uint8_t* dst, std::size_t n) {
  while (n > 0) {
    if (pos_ < windowStart_ || pos_ >= windowEnd_) refill();
    std::size_t step = std::min(n, windowEnd_ - pos_);
    std::memcpy(dst, window_ + (pos_ - windowStart_), step);
    dst += step;
    pos_ += step;
    n -= step;
  }
}

std::size_t ByteReader::available(std::int64_t n) const {
  guard();
  if (n <= 0) return 0;
  return std::min(static_cast<std::size_t>(n), remaining());
}

void ByteReader::take(std::uint8_t* dst, std::size_t have, std::int64_t n) {
  copyOut(dst, have);
  if (n > 0 && have < static_cast<std::size_t>(n)) {
    eof_ = true;
    pos_ = size_;
  }
}

std::size_t ByteReader::readSome(std::uint8_t* dst, std::int64_t n) {
  std::size_t have = available(n);
  take(dst, have, n);
  return have;
}

void ByteReader::read(void* dst, std::int64_t n) {
  std::size_t got = readSome(static_cast<std::uint8_t*>(dst), n);
  if (n > 0 && got < static_cast<std::size_t>(n)) {
    std::memset(static_cast<std::uint8_t*>(dst) + got, 0, static_cast<std::size_t>(n) - got);
  }
}

void ByteReader::readKeepingMissing(void* dst, std::int64_t n) { readSome(static_cast<std::uint8_t*>(dst), n); }

void ByteReader::seekFromStart(std::int64_t offset) {
  guard();
  pos_ = offset < 0 ? 0 : static_cast<std::size_t>(offset);
}

void ByteReader::seekFromCurrent(std::int64_t offset) {
  guard();
  std::int64_t to = static_cast<std::int64_t>(pos_) + offset;
  pos_ = to < 0 ? 0 : static_cast<std::size_t>(to);
}

void ByteReader::bytes(std::string& s, std::size_t n) {
  // The string is made n bytes long first, so the bytes the file no longer
  // holds are zeros, as in every other read (n is a 16-bit count).
  std::int64_t want = static_cast<std::int64_t>(n);
  std::size_t have = available(want);
  s.assign(n, '\0');
  take(reinterpret_cast<std::uint8_t*>(s.data()), have, want);
}

}  // namespace korvex
