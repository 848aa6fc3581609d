// A 64-bit hash of the bytes written to a file, taken as they are written, so
// that korvex can later tell its own output from one changed since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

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

// The hash of bytes as a ContentHash fed them in one piece would give.
std::uint64_t hashOf(std::string_view bytes);

}  // namespace korvex
