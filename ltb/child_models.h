/*
 * Declares the reader that fills the model's child-model names from their section.
 */
#pragma once

#include "ltb/byte_reader.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

class Console;

void readChildModelSection(ByteReader& in, Model& model, const Options& options, Console& console);

}  // namespace korvex
