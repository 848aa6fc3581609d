// The driver's guard: what each thing thrown in a conversion ends it with,
// and where a stop records that it was raised.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

#include "app/guard.h"
#include "model/model.h"

namespace korvex {
namespace {

TEST(Guard, EachThrownThingEndsAsItsStop) {
  struct Case {
    const char* what;
    std::function<void()> step;
    int status;
    std::string message;
    bool banner;
    bool hint;
  } cases[] = {
      {"a stop", [] { throw Stop("Could not open m.ltb: gone", EXIT_USAGE, Stop::Shown::Line); }, EXIT_USAGE,
       "Could not open m.ltb: gone", false, false},
      {"memory", [] { throw std::bad_alloc(); }, EXIT_OUT_OF_MEMORY, std::string(OUT_OF_MEMORY_MESSAGE), true, false},
      {"an impossible length", [] { throw std::bad_array_new_length(); }, EXIT_INVALID_NUMBER,
       std::string(INVALID_NUMBER_MESSAGE), true, true},
      // Both are logic errors, and both come from the model's numbers.
      {"an index of the file", [] { (void)std::vector<int>(2).at(5); }, EXIT_INVALID_NUMBER,
       std::string(INVALID_NUMBER_MESSAGE), true, true},
      {"a hostile size", [] { std::vector<int>().reserve(std::vector<int>().max_size() + 1); }, EXIT_INVALID_NUMBER,
       std::string(INVALID_NUMBER_MESSAGE), true, true},
      {"korvex's own check", [] { throw std::logic_error("a glTF blob is larger than its plan"); },
       EXIT_KORVEX_FAILED,
       "korvex failed: a glTF blob is larger than its plan (an error of korvex's own, not of the model; please "
       "report it)",
       true, false},
      {"anything else", [] { throw 7; }, EXIT_INVALID_NUMBER, std::string(INVALID_NUMBER_MESSAGE), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<Stop> stop = runGuarded(c.step);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->status(), c.status) << stop->where();
    EXPECT_EQ(stop->message(), c.message) << stop->where();
    EXPECT_EQ(stop->banner(), c.banner);
    EXPECT_EQ(stop->hint(), c.hint);
  }
  EXPECT_FALSE(runGuarded([] {}));
}

// The line of the caller of each helper that raises a stop, the path within
// the source folder.
TEST(Guard, StopsRecordTheCallersLine) {
  const std::vector<int> none;
  struct Case {
    const char* what;
    std::function<void()> step;
    int line;
  } cases[] = {
      {"a stop", [] { throw Stop("x", EXIT_END_OF_FILE); }, __LINE__},
      {"stopInvalidNumber", [] { stopInvalidNumber(); }, __LINE__},
      {"stopWithError", [] { stopWithError(END_OF_FILE_MESSAGE, EXIT_END_OF_FILE); }, __LINE__},
      {"fileStop", [] { throw fileStop(FileStep::WriteLta, "m.lta", "full"); }, __LINE__},
      {"checkedAt", [&] { (void)checkedAt(none, 3); }, __LINE__},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<Stop> stop = runGuarded(c.step);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->where(), "tests/guard_test.cpp:" + std::to_string(c.line));
  }
}

}  // namespace
}  // namespace korvex
