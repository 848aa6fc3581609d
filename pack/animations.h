#pragma once

#include <cstddef>

#include "model/model.h"
#include "model/options.h"
#include "pack/byte_sink.h"

namespace korvex {

// The animations packed: the model's with withAnims, none without (the LTA's
// placeholder set is no animation).
std::size_t packedAnimationCount(const Model& model, const Options& options);

void packAnimationSection(ByteSink& out, const Model& model, const Options& options);

}  // namespace korvex
