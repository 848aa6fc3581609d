#pragma once

#include "lta/text_sink.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

class Console;

// The "(animset" blocks and the ")\n" that closes the document.
void writeAnimationSets(TextSink& out, const Model& model, const Options& options, Console& console);

}  // namespace korvex
