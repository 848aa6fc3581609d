// Run options and the command line that sets them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvex {

class Console;

struct Options {
  std::uint16_t profile = 0;  // GAME_* bits, plus VIEW_MODEL
  bool withBones = true;
  bool withAnims = true;
  bool withSockets = true;
  bool withLods = true;
  bool withChildModels = true;
  bool withWeightSets = true;
  bool debug = false;
  bool autoLayout = false;  // -auto: try the layouts and take the one that fits
  unsigned jobs = 0;        // -jobs N: conversions at a time in folder mode (0: one per core)
};

// Applies the option arguments (everything after the input path) left to
// right; unknown ones are reported on the console and ignored.
void parseOptions(const std::vector<std::string>& args, Options& options, Console& console);

}  // namespace korvex
