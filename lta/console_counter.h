// The in-place progress counter of the save: "k of n" rewritten at one place
// of a console line. Off a terminal the counters follow each other, each with
// its line end.
#pragma once

#include <cstdint>

#include "platform/console.h"

namespace korvex {

class ConsoleCounter {
 public:
  explicit ConsoleCounter(Console& console) : console_(console) {}
  // Keeps the cursor position right after the line's fixed text.
  void mark();
  // Returns to the kept position and writes k, " of ", n and a line end.
  void show(std::uint32_t k, std::uint32_t n);
  // Returns to the kept position and writes "Bone m of b" with no line end.
  void showBone(std::uint32_t m, std::uint32_t b);

 private:
  Console& console_;
  CursorPosition kept_;
};

}  // namespace korvex
