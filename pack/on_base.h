// Packing on a base file: an edited model (the LTA parser's, of a document
// korvex wrote from an LTB file and someone edited) written over that LTB
// file, so that the file keeps every byte the edit did not touch. See
// "Packing on a base file" in docs/usage.md.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/ltb_places.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// base: the LTB file; baseModel: what the reader read of it under options
// (the layout it was read as, the section switches); places: where that
// reading found each value (RunContext::places). edited: the model to pack,
// under the same options.
//
// The base's bytes are kept wherever edited's value prints in the LTA as
// baseModel's does, and edited's value is written, in the base's encoding,
// where it prints otherwise: a key of a packed animation at the nearest
// value its packing holds (a line added to warnings, without "Warning: ",
// when that value prints otherwise than the LTA's), a weight line as the
// vertex's stored weights and the bones of its weight block or of its LOD, a
// name of another length with its length (the bytes after it move). So an
// edited model that prints as baseModel gives base byte for byte.
//
// A structure that differs from the base's (another count of meshes, LODs,
// vertices, triangle corners, bones, weight sets or their weights, child
// models, animations, keyframes or sockets; another bone tree) stops with a
// PackStop (status 2) naming the first difference, and so does a value the
// base's encoding cannot hold (a weight line its bones cannot give, texture
// coordinates of a layout without them, a key where the base repeats the
// last one); the message ends "packing without -base writes it".
std::vector<std::uint8_t> packOnBase(std::span<const std::uint8_t> base, const Model& baseModel,
                                     const LtbPlaces& places, const Model& edited, const Options& options,
                                     std::vector<std::string>& warnings);

}  // namespace korvex
