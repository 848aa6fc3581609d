#pragma once

#include <string>
#include <string_view>

#include "model/model.h"
#include "model/options.h"
#include "pack/byte_sink.h"

namespace korvex {

// The child models the LTA writes: none without withChildModels.
// The file name a child model's LTA name refers to: one that ends in ".lta"
// ends in ".ltb".
std::string childModelFileName(std::string_view name);

void packChildModelSection(ByteSink& out, const Model& model, const Options& options);

}  // namespace korvex
