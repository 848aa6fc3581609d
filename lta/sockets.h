#pragma once

#include "lta/pieces.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// The "(add-sockets" command; nothing without sockets or with -no_sockets.
void addSockets(PieceSink& pieces, const Model& model, const Options& options);

}  // namespace korvex
