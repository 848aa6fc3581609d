// The container stage of the .glb writer: the 12-byte header, the JSON chunk
// (the plan's members in name order, padded with blanks, made once to count
// its bytes and once to write them in pieces, never held whole) and the binary chunk
// (the plan's blobs in order, each padded with zeros), every length in 32
// bits; a file past GlbOutput::sizeLimit() is refused before a byte is written.
#pragma once

#include <string>

#include "gltf/plan.h"

namespace korvex {

// Writes the file of plan, its scene named sceneName, the blobs formatted on
// up to threads threads.
void writeContainer(GlbPlan& plan, const std::string& sceneName, unsigned threads, GlbOutput& out, GlbMends& mends);

}  // namespace korvex
