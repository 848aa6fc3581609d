// The console text of the save: plain text and the in-place counters. The
// writer's pieces talk to a Progress, which either goes straight to the
// console or keeps the calls to replay them later, in document order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lta/console_counter.h"

namespace korvex {

class Console;

class Progress {
 public:
  virtual ~Progress();
  virtual void text(std::string_view s) = 0;
  void u32(std::uint32_t v);
  virtual void flush() = 0;
  // The ConsoleCounter operations, on the one counter of the document.
  virtual void mark() = 0;
  virtual void show(std::uint32_t k, std::uint32_t n) = 0;
  virtual void showBone(std::uint32_t m, std::uint32_t b) = 0;
};

// Straight to a console.
class ConsoleProgress : public Progress {
 public:
  explicit ConsoleProgress(Console& console) : console_(console), counter_(console) {}
  void text(std::string_view s) override;
  void flush() override;
  void mark() override { counter_.mark(); }
  void show(std::uint32_t k, std::uint32_t n) override { counter_.show(k, n); }
  void showBone(std::uint32_t m, std::uint32_t b) override { counter_.showBone(m, b); }

 private:
  Console& console_;
  ConsoleCounter counter_;
};

// Drops everything: for writers called on their own.
class SilentProgress : public Progress {
 public:
  void text(std::string_view) override {}
  void flush() override {}
  void mark() override {}
  void show(std::uint32_t, std::uint32_t) override {}
  void showBone(std::uint32_t, std::uint32_t) override {}
};

// Keeps the calls of a piece formatted away from the console.
class RecordedProgress : public Progress {
 public:
  void text(std::string_view s) override;
  void flush() override { steps_.push_back({Step::Flush, 0, 0, 0}); }
  void mark() override { steps_.push_back({Step::Mark, 0, 0, 0}); }
  void show(std::uint32_t k, std::uint32_t n) override { steps_.push_back({Step::Show, k, n, 0}); }
  void showBone(std::uint32_t m, std::uint32_t b) override { steps_.push_back({Step::ShowBone, m, b, 0}); }

  // Makes the kept calls on to, in order, and forgets them.
  void replay(Progress& to);

 private:
  struct Step {
    enum Kind : std::uint8_t { Text, Flush, Mark, Show, ShowBone } kind;
    std::uint32_t k;  // Show and ShowBone: the counter's values
    std::uint32_t n;
    std::size_t length;  // Text: its bytes in text_
  };
  std::vector<Step> steps_;
  std::string text_;  // the Text steps, one after another
};

}  // namespace korvex
