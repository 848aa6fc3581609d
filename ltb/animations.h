#pragma once

#include <cstddef>
#include <cstdint>

#include "ltb/byte_reader.h"
#include "model/model.h"
#include "model/options.h"
#include "model/run_context.h"

namespace korvex {

class Console;

// Node keys are the one part of an animation that no file bytes back (the
// repeat of the last kept key writes K keys from as few as none), so their
// total over the model's animations, T x K summed, is capped: it bounds the
// output, not the memory, which only holds the keys the file gave.
constexpr std::uint64_t MAX_NODE_KEYS = std::uint64_t{1} << 25;

// Number of node-track slots of every animation: one more than the bones
// for Combat Arms and view models, whose slot 0 is not a bone.
std::uint32_t trackSlotCount(std::uint16_t boneCount, std::uint16_t profile);

void readAnimationSection(ByteReader& in, Model& model, const Options& options, const RunContext& run, Console& console);

}  // namespace korvex
