/*
 * Fills the model's existing animations from their section of the file.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "ltb/byte_reader.h"
#include "model/ltb_format.h"
#include "model/model.h"
#include "model/options.h"
#include "model/run_context.h"

namespace korvex {

class Console;

// model.animations must already be sized, one record each; model.boneCount helps set the track
// slots.
void readAnimationSection(ByteReader& in, Model& model, const Options& options, const RunContext& run, Console& console);

}  // namespace korvex
