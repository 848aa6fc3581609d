#pragma once

#include "lta/text_sink.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

class Console;

// The "(add-sockets" command; nothing without sockets or with -no_sockets.
void writeSockets(TextSink& out, const Model& model, const Options& options, Console& console);

}  // namespace korvex
