// The in-place progress counter of the save: "k of n" rewritten at one place
// of a console line. Off a terminal the counters follow each other, each with
// its line end.
//
// On a terminal a counter is drawn at most once per Console::REDRAW_INTERVAL;
// a value that comes sooner is held until the next one replaces it, the
// counter is marked again or goes away (a stop in the middle). The last value
// (k is n) is always drawn, so what stays on the screen is the same as with
// every value drawn. Redirected output gets every value.
#pragma once

#include <cstdint>

#include "platform/console.h"

namespace korvex {

class ConsoleCounter {
 public:
  explicit ConsoleCounter(Console& console) : console_(console) {}
  ~ConsoleCounter();
  ConsoleCounter(const ConsoleCounter&) = delete;
  ConsoleCounter& operator=(const ConsoleCounter&) = delete;

  // Keeps the cursor position right after the line's fixed text.
  void mark();
  // Returns to the kept position and writes k, " of ", n and a line end.
  void show(std::uint32_t k, std::uint32_t n);
  // Returns to the kept position and writes "Bone m of b" with no line end.
  void showBone(std::uint32_t m, std::uint32_t b);

 private:
  struct Value {
    bool bone = false;  // "Bone m of b" rather than "k of n" and a line end
    std::uint32_t k = 0;
    std::uint32_t n = 0;
  };

  void offer(const Value& v);
  void draw(const Value& v);
  void drawHeld();

  Console& console_;
  CursorPosition kept_;
  Value held_;
  bool holding_ = false;
};

}  // namespace korvex
