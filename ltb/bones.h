/*
 * Fills the model's bones from their section of the file.
 */
#pragma once

#include "ltb/byte_reader.h"
#include "model/model.h"
#include "model/options.h"
#include "model/run_context.h"

namespace korvex {

class Console;

// model.bones must already hold at least boneCount entries.
void readBoneSection(ByteReader& in, Model& model, const Options& options, const RunContext& run, Console& console);

}  // namespace korvex
