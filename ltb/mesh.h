/*
 * Declares the reader of the mesh section.
 */
#pragma once

#include "ltb/input.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

class Console;

// Needs model.meshCount set and in at the first mesh record.
void readMeshSection(ByteReader& in, Model& model, const Options& options, Console& console);

}  // namespace korvex
