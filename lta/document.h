// The LTA document: frame, on-load commands, and the places of the other
// writers (deformers, hierarchy, shapes, animation sets).
#pragma once

#include <cstddef>
#include <string>

#include "lta/pieces.h"
#include "lta/memory_sink.h"
#include "model/model.h"
#include "model/options.h"
#include "model/run_context.h"

namespace korvex {

class Console;

// The whole document, piece by piece.
void addLtaDocument(PieceSink& pieces, const Model& model, const Options& options);
// Writes the whole document into out, formatted on run.writerThreads
// threads; the console text is the same whatever their number.
void writeLtaDocument(TextSink& out, const Model& model, const Options& options, const RunContext& run,
                      Console& console);
// The same with the console text going to progress, and batches of about
// batchBytes when formatted on threads.
void writeLtaDocument(TextSink& out, const Model& model, const Options& options, const RunContext& run,
                      Progress& progress, std::size_t batchBytes = BATCH_BYTES);

}  // namespace korvex
