// The LTB packer: a model into the bytes of an LTB file of one game layout,
// which korvex reads back, under the same options, to a model whose LTA text
// is the model's own. It chooses what the LTA does not carry (see "Packing
// an LTA: what korvex chooses" in docs/usage.md), and stops with a PackStop
// (status 2) on what the layout cannot hold, before a byte is handed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/model.h"
#include "model/options.h"
#include "pack/byte_sink.h"

namespace korvex {

// The LTB file of model in the layout of options.profile (a game bit, with or
// without VIEW_MODEL; none is read as the layout of every other header
// version). The section switches say what the model holds, as they said what
// the reader read or the LTA parser parsed: a section the LTA leaves out under
// them (weight sets, child models, animations, sockets) is packed empty, so a
// model read with -no_anims packs no animation. The file is whole under every
// option; it reads back to the same LTA text under options' own. A model the
// LTA writer stops on (model/model_check) stops here too. The model is packed
// once into a sink that only counts, then into a buffer of the file's size.
std::vector<std::uint8_t> packLtb(const Model& model, const Options& options);

// The same bytes handed to flush in chunks of chunkBytes, after the pass that
// only counts, so that a stop comes before any byte is flushed; returns the
// file's size.
std::uint64_t packLtb(const Model& model, const Options& options, const ByteSink::Flush& flush,
                      std::size_t chunkBytes = std::size_t{1} << 20);

// Packs model into out (the step both forms take).
void packLtbInto(ByteSink& out, const Model& model, const Options& options);

}  // namespace korvex
