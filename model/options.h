// The options of a conversion, a plain record set from the command line
// (app/run_options.h) and read by the reader and the writers. What the run
// sets that is no user option is in model/run_context.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/layouts.h"

namespace korvex {

struct Options {
  std::uint16_t profile = 0;  // GAME_* bits, plus VIEW_MODEL
  bool withBones = true;
  bool withAnims = true;
  bool withSockets = true;
  bool withLods = true;
  bool withChildModels = true;
  bool withWeightSets = true;
  bool debug = false;
  // The .glb in the file's own left-handed frame, its numbers as stored,
  // instead of mirrored in X into glTF's right-handed frame.
  bool storedFrame = false;
};

// Combat Arms and view models keep a constant pose in the first node-track
// slot of each animation that is no bone: the slot of bone 0.
constexpr std::size_t slotOfBone0(std::uint16_t profile) {
  return (profile & (GAME_CARMS | VIEW_MODEL)) != 0 ? 1 : 0;
}

}  // namespace korvex
