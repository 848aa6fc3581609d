// A 64-bit hash of the bytes written to a file, taken as they are written, so
// that korvex can later tell its own output from one changed since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace korvex {

class ContentHash {
 public:
  ContentHash();
  ~ContentHash();
  ContentHash(const ContentHash&) = delete;
  ContentHash& operator=(const ContentHash&) = delete;

  void add(const void* data, std::size_t size);
  std::uint64_t value() const;
  std::uint64_t size() const { return size_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::uint64_t size_ = 0;
};

}  // namespace korvex
