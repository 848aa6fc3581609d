#pragma once

#include "model/model.h"
#include "model/options.h"
#include "pack/byte_sink.h"

namespace korvex {

// The sockets the LTA writes: none without withSockets.
void packSocketSection(ByteSink& out, const Model& model, const Options& options);

}  // namespace korvex
