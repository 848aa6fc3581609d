#pragma once

#include "lta/pieces.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

class Console;

// The "(animset" blocks and the ")\n" that closes the document.
void addAnimationSets(PieceSink& pieces, const Model& model, const Options& options);
// The same, written at once, the counters on console.
void writeAnimationSets(TextSink& out, const Model& model, const Options& options, Console& console);

}  // namespace korvex
