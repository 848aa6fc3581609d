/*
 * Draws progress values at a remembered cursor position, holding back one that comes too soon
 * until it is replaced or has to be drawn.
 */
#include "lta/console_counter.h"

namespace korvex {

ConsoleCounter::~ConsoleCounter() {
  // Runs while a stop unwinds too: the value reached stays on the screen.
  try {
    drawHeld();
  } catch (...) {
  }
}

void ConsoleCounter::mark() {
  // The held value belongs to the old position and must be drawn before kept_ changes, or it would
  // land on the new line.
  drawHeld();
  kept_ = console_.cursor();
}

void ConsoleCounter::show(std::uint32_t k, std::uint32_t n) { offer({false, k, n}); }

void ConsoleCounter::showBone(std::uint32_t m, std::uint32_t b) { offer({true, m, b}); }

void ConsoleCounter::offer(const Value& v) {
  if (console_.redrawsInPlace() && v.k < v.n && !console_.redrawDue()) {
    held_ = v;
    holding_ = true;
    return;
  }
  draw(v);
}

void ConsoleCounter::drawHeld() {
  if (holding_) draw(held_);
}

void ConsoleCounter::draw(const Value& v) {
  holding_ = false;
  console_.moveCursor(kept_);
  if (v.bone) console_.text("Bone ");
  console_.u32(v.k);
  console_.text(" of ");
  console_.u32(v.n);
  if (!v.bone) console_.text("\n");
  console_.flush();
  if (console_.redrawsInPlace()) console_.redrawn();
}

}  // namespace korvex
