#pragma once

#include "model/options.h"
#include "ltb/input.h"
#include "model/model.h"

namespace korvex {

class Console;

void readMeshSection(ByteReader& in, Model& model, const Options& options, Console& console);

}  // namespace korvex
