// The one place where a conversion's failures are caught: every run, -auto
// trial, folder job and fuzz input goes through runGuarded.
#pragma once

#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/stop.h"
#include "platform/files.h"

namespace korvex {

// The stop that memory which cannot be had ends a conversion with.
inline Stop outOfMemoryStop(SourcePlace raised = SourcePlace::current()) {
  return Stop(std::string(OUT_OF_MEMORY_MESSAGE), EXIT_OUT_OF_MEMORY, false, raised);
}

// The stop of a check of korvex's own that failed: "korvex failed: WHAT (an
// error of korvex's own, ...)", status 7, after the banner alone.
inline Stop korvexFailedStop(std::string_view what, SourcePlace raised = SourcePlace::current()) {
  std::string message(KORVEX_FAILED_MESSAGE);
  message.append(what).append(KORVEX_FAILED_END);
  return Stop(std::move(message), EXIT_KORVEX_FAILED, false, raised);
}

// Runs step and returns the stop it ended with, if any. Stops arrive as they
// were raised; memory that cannot be had becomes the memory stop; a logic
// error is korvex's own (a plan its output does not keep), but an index out
// of range and a length beyond a container's limit come from the model's
// numbers, and they and anything else (an allocation of an impossible
// length) become the "Invaild number found!" stop.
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
  } catch (const std::out_of_range&) {
    return Stop(std::string(INVALID_NUMBER_MESSAGE), EXIT_INVALID_NUMBER);
  } catch (const std::length_error&) {
    return Stop(std::string(INVALID_NUMBER_MESSAGE), EXIT_INVALID_NUMBER);
  } catch (const std::logic_error& error) {
    return korvexFailedStop(error.what());
  } catch (...) {
    return Stop(std::string(INVALID_NUMBER_MESSAGE), EXIT_INVALID_NUMBER);
  }
  return std::nullopt;
}

// For maintainers: with KORVEX_STOP_WHERE=1 in the environment, the line
// "korvex: stop raised at ltb/mesh.cpp:88" on standard error after a printed stop.
inline void tellWhereStopWasRaised(const Stop& stop) {
  static const bool wanted = [] {
    const char* value = std::getenv("KORVEX_STOP_WHERE");
    return value != nullptr && std::string_view(value) == "1";
  }();
  if (wanted) writeStandardError("korvex: stop raised at " + stop.where() + "\n");
}

}  // namespace korvex
