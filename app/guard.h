// The one place where a conversion's failures are caught: every run, -auto
// trial and fuzz input goes through runGuarded.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "model/stop.h"

namespace korvex {

// Runs step and returns the stop it ended with, if any. Stops arrive as they
// were raised; what is left (memory that cannot be had, an array asked to grow
// beyond its size limit) becomes the "Invaild number found!" stop.
template <class Step>
std::optional<Stop> runGuarded(Step&& step) {
  try {
    step();
  } catch (const Stop& stop) {
    return stop;
  } catch (const std::exception&) {
    return Stop(std::string(INVALID_NUMBER_MESSAGE), EXIT_INVALID_NUMBER);
  }
  return std::nullopt;
}

}  // namespace korvex
