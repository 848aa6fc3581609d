// The LTA parser: the text of an LTA document read back into the Model the
// writer (lta/document.h) would write it from. For every document korvex
// writes, writeLtaDocument(parsed model, the same options) gives the same
// text byte for byte; what the text does not carry (listed in parseLtaDocument)
// stays at its default.
#pragma once

#include <string>
#include <string_view>

#include "model/model.h"
#include "model/options.h"
#include "parse/tokens.h"

namespace korvex {

// The model of the LTA document in bytes, read under options as the writer
// wrote it under them (the game layout and view bit, the section switches).
// path names the document in messages. A fault stops with a Stop
// "PATH:LINE:COLUMN: MESSAGE", status EXIT_INVALID_NUMBER.
//
// Not in the text, so left at their defaults: each LOD's meshType and the
// model's; vertices' boneIndices[3] and emptySlots; the texture coordinates
// of vertices no corner names (zero), and all of them for Combat Arms
// (uvs stays empty); each animation's compression; the tracks of the slot
// before bone 0 (Combat Arms, view models: empty) and every track key is
// kept (K positions, K rotations per written bone); bones past the tree
// (matrix zero, no children); animations, their count and bindings without
// withAnims. Set from what was parsed: each bone's index (its position),
// the counts (meshCount, boneCount as written, animationCount, socketCount,
// childModelCount as stored: one more than the entries), a LOD's
// vertexCount and indexCount (the low 16 bits), inputPath (path).
Model parseLtaDocument(std::string_view bytes, const std::string& path, const Options& options);

// The same, the bytes taken from source a window of windowBytes at a time:
// the document is never held whole.
Model parseLtaSource(LtaSource& source, const std::string& path, const Options& options,
                     std::size_t windowBytes = LtaTokens::WINDOW_BYTES);

}  // namespace korvex
