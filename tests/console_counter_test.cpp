// The progress counters on a terminal: drawn at most once per redraw interval,
// the last value always, and a screen that ends exactly as with every value
// drawn. The console captures what a POSIX terminal would get (text and
// cursor codes); a small screen model replays it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/convert_model.h"
#include "lta/console_counter.h"
#include "lta/memory_sink.h"
#include "platform/console.h"
#include "support/example_model.h"

namespace korvex {
namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// The rows of a terminal after it has shown out: text overwrites, "\n" goes
// to the start of the next row, ESC[nA moves up and ESC[nG to column n.
std::vector<std::string> screen(const std::string& out) {
  std::vector<std::string> rows(1);
  std::size_t row = 0, column = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    char c = out[i];
    if (c == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      std::size_t n = 0;
      for (i += 2; i < out.size() && out[i] >= '0' && out[i] <= '9'; ++i) n = n * 10 + static_cast<std::size_t>(out[i] - '0');
      if (i < out.size() && out[i] == 'A') row = n > row ? 0 : row - n;
      if (i < out.size() && out[i] == 'G') column = n > 0 ? n - 1 : 0;
      continue;
    }
    if (c == '\n') {
      ++row;
      column = 0;
      if (rows.size() <= row) rows.resize(row + 1);
      continue;
    }
    if (rows[row].size() <= column) rows[row].resize(column + 1, ' ');
    rows[row][column++] = c;
  }
  return rows;
}

// The counter values that reached the console, in order.
std::vector<std::uint32_t> drawnValues(const std::string& out) {
  // Each "K of N": the digits before " of " that a digit follows. (No
  // std::regex: GCC 12 warns inside it under the sanitizers.)
  std::vector<std::uint32_t> values;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t at = out.find(" of "); at != std::string::npos; at = out.find(" of ", at + 4)) {
    std::size_t begin = at;
    while (begin > 0 && digit(out[begin - 1])) --begin;
    if (begin == at || at + 4 >= out.size() || !digit(out[at + 4])) continue;
    values.push_back(static_cast<std::uint32_t>(std::stoul(out.substr(begin, at - begin))));
  }
  return values;
}

struct Step {
  int ms;           // the clock when the step runs
  std::uint32_t k;  // the value shown; 0 starts a new line and marks
};

// Steps of show(k, n) (or showBone) on a console, a counter per line.
std::string runSteps(const std::vector<Step>& steps, std::uint32_t n, bool bone, bool terminal) {
  Console console(Console::Mode::Capture);
  console.setTerminal(terminal);
  TimePoint now;
  console.setClock([&] { return now; });
  {
    ConsoleCounter counter(console);
    for (const Step& s : steps) {
      now = TimePoint(milliseconds(s.ms));
      if (s.k == 0) {
        console.text(bone ? "Animation:      " : "Lod: ");
        counter.mark();
      } else if (bone) {
        counter.showBone(s.k, n);
      } else {
        counter.show(s.k, n);
      }
    }
    // The caller's next text follows the last value; a counter that ends
    // early goes away first, as in a stop, whose message comes after it.
    if (steps.back().k == n) console.text("end\n");
  }
  if (steps.back().k != n) console.text("end\n");
  return console.captured();
}

TEST(ConsoleCounter, DrawsAtMostOncePerIntervalAndAlwaysTheLastValue) {
  struct Row {
    const char* what;
    std::vector<Step> steps;
    std::uint32_t n;
    bool bone;
    bool terminal;
    std::vector<std::uint32_t> drawn;
  };
  const Row rows[] = {
      {"values within the interval are held; the last one is drawn",
       {{0, 0}, {0, 1}, {10, 2}, {20, 3}, {30, 4}}, 4, false, true, {1, 4}},
      {"a value once the interval has passed is drawn",
       {{0, 0}, {0, 1}, {10, 2}, {60, 3}, {70, 4}, {80, 5}}, 5, false, true, {1, 3, 5}},
      {"bone counters alike", {{0, 0}, {0, 1}, {49, 2}, {50, 3}, {51, 4}}, 4, true, true, {1, 3, 4}},
      {"the interval runs on across counters",
       {{0, 0}, {0, 1}, {1, 2}, {2, 0}, {3, 1}, {4, 2}}, 2, false, true, {1, 2, 2}},
      {"a counter that ends early leaves its last value",
       {{0, 0}, {0, 1}, {10, 2}, {20, 3}}, 9, false, true, {1, 3}},
      {"redirected: every value, whatever the clock",
       {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, 3, false, false, {1, 2, 3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string throttled = runSteps(row.steps, row.n, row.bone, row.terminal);
    EXPECT_EQ(drawnValues(throttled.substr(0, throttled.find("end"))), row.drawn);
    // The same steps a second apart: every value drawn, as without throttling.
    std::vector<Step> slow = row.steps;
    for (std::size_t i = 0; i < slow.size(); ++i) slow[i].ms = static_cast<int>(i) * 1000;
    EXPECT_EQ(screen(throttled), screen(runSteps(slow, row.n, row.bone, row.terminal)));
  }
}

// A whole conversion on a terminal whose clock moves 20 ms at each look: the
// screen ends as with every counter drawn, with fewer drawings, and the LTA
// text is the same.
TEST(ConsoleCounter, AConversionOnATerminalEndsWithTheSameScreen) {
  std::vector<std::uint8_t> bytes = test::exampleFileFor(test::EXAMPLE_PROFILE);
  struct Run {
    std::string console, lta;
  };
  auto convert = [&](milliseconds step) {
    Console console(Console::Mode::Capture);
    console.setTerminal(true);
    TimePoint now;
    console.setClock([&] { return now += step; });
    MemorySink sink;
    EXPECT_EQ(convertBytes(bytes.data(), bytes.size(), Options{}, RunContext(), sink, console), 0);
    return Run{console.captured(), sink.text()};
  };
  Run throttled = convert(milliseconds(20));
  Run every = convert(milliseconds(1000));
  EXPECT_EQ(screen(throttled.console), screen(every.console));
  EXPECT_LT(drawnValues(throttled.console).size(), drawnValues(every.console).size());
  EXPECT_TRUE(throttled.lta == every.lta);
}

}  // namespace
}  // namespace korvex
