// Stops raised in-process, for the unit tests of the reader and the writer.
#pragma once

#include <ostream>
#include <string>

#include "model/stop.h"

namespace korvex::test {

// The exit status of the Stop a step raised (-1: none), compared as that
// status; a failed comparison also names where the stop was raised.
struct StopOutcome {
  int status = -1;
  std::string where;  // "ltb/mesh.cpp:88", or empty
  friend bool operator==(const StopOutcome& outcome, int status) { return outcome.status == status; }
  friend void PrintTo(const StopOutcome& outcome, std::ostream* os) {
    *os << outcome.status;
    if (!outcome.where.empty()) *os << " (raised at " << outcome.where << ")";
  }
};

// The outcome of step.
template <class Step>
StopOutcome stopStatusOf(Step step) {
  try {
    step();
  } catch (const Stop& stop) {
    return {stop.status(), stop.where()};
  }
  return {};
}

}  // namespace korvex::test
