#include "ltb/input.h"

#include <cstring>

namespace korvex {

void stopWithError(std::string_view message, int status) { throw Stop(std::string(message), status); }

void ByteReader::guard() const {
  if (eof_) stopWithError(END_OF_FILE_MESSAGE, EXIT_END_OF_FILE);
}

void ByteReader::read(void* dst, std::int64_t n) {
  guard();
  if (n <= 0) return;
  std::size_t want = static_cast<std::size_t>(n);
  std::size_t have = remaining();
  std::size_t take = want < have ? want : have;
  if (take > 0) std::memcpy(dst, data_ + pos_, take);
  pos_ += take;
  if (take < want) {
    eof_ = true;
    pos_ = size_;
  }
}

void ByteReader::seekFromStart(std::int64_t offset) {
  guard();
  pos_ = offset < 0 ? 0 : static_cast<std::size_t>(offset);
}

void ByteReader::seekFromCurrent(std::int64_t offset) {
  guard();
  // Computed signed, so that moving back past the start clamps: position 10 with offset -22 gives
  // 0.
  std::int64_t to = static_cast<std::int64_t>(pos_) + offset;
  pos_ = to < 0 ? 0 : static_cast<std::size_t>(to);
}

void ByteReader::bytes(std::string& s, std::size_t n) {
  guard();
  // A name longer than the rest of the file is cut to what is there; the end
  // of file is marked, so the next read stops the run anyway.
  std::size_t have = remaining();
  if (n > have) {
    s.assign(reinterpret_cast<const char*>(data_ + pos_), have);
    eof_ = true;
    pos_ = size_;
    return;
  }
  s.assign(reinterpret_cast<const char*>(data_ + pos_), n);
  pos_ += n;
}

}  // namespace korvex
