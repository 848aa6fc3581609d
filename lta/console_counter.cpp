#include "lta/console_counter.h"

namespace korvex {

void ConsoleCounter::mark() { kept_ = console_.cursor(); }

void ConsoleCounter::show(std::uint32_t k, std::uint32_t n) {
  console_.moveCursor(kept_);
  console_.u32(k);
  console_.text(" of ");
  console_.u32(n);
  console_.text("\n");
  console_.flush();
}

void ConsoleCounter::showBone(std::uint32_t m, std::uint32_t b) {
  console_.moveCursor(kept_);
  console_.text("Bone ");
  console_.u32(m);
  console_.text(" of ");
  console_.u32(b);
  console_.flush();
}

}  // namespace korvex
