// Stops raised in-process, for the unit tests of the reader and the writer.
#pragma once

#include "model/stop.h"

namespace korvex::test {

// The exit status of the Stop that step raises, or -1 when it raises none.
template <class Step>
int stopStatusOf(Step step) {
  try {
    step();
  } catch (const Stop& stop) {
    return stop.status();
  }
  return -1;
}

}  // namespace korvex::test
