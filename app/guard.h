// The one place where a conversion's failures are caught: every run, -auto
// trial, folder job and fuzz input goes through runGuarded.
#pragma once

#include <exception>
#include <new>
#include <optional>
#include <string>

#include "model/stop.h"

namespace korvex {

// The stop that memory which cannot be had ends a conversion with.
inline Stop outOfMemoryStop() { return Stop(std::string(OUT_OF_MEMORY_MESSAGE), EXIT_OUT_OF_MEMORY, false); }

// Runs step and returns the stop it ended with, if any. Stops arrive as they
// were raised; memory that cannot be had becomes the memory stop; anything
// else (an array asked for a size beyond its limit, a checked access, an
// allocation of an impossible length) becomes the "Invaild number found!" stop.
template <class Step>
std::optional<Stop> runGuarded(Step&& step) {
  try {
    step();
  } catch (const Stop& stop) {
    return stop;
  } catch (const std::bad_array_new_length&) {
    return Stop(std::string(INVALID_NUMBER_MESSAGE), EXIT_INVALID_NUMBER);
  } catch (const std::bad_alloc&) {
    return outOfMemoryStop();
  } catch (...) {
    return Stop(std::string(INVALID_NUMBER_MESSAGE), EXIT_INVALID_NUMBER);
  }
  return std::nullopt;
}

}  // namespace korvex
