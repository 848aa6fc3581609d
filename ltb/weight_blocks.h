#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ltb/byte_reader.h"
#include "model/model.h"
#include "model/options.h"
#include "model/run_context.h"

namespace korvex {

// A block's vertex range, clipped to the LOD, and its bone numbers.
struct BlockRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;  // one past the last vertex
  float bones[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::uint8_t emptySlots = 0;  // bit s set: slot s names no bone (bones[s] is 0)
};

// The skin weight blocks that follow the index list of a LOD of vertexCount
// vertices, read to the end of its bone data (lodNumber counts from 1).
std::vector<BlockRange> readBlockRanges(ByteReader& in, const Model& model, const Options& options, const RunContext& run,
                                        std::size_t vertexCount, const std::string& meshName,
                                        std::uint32_t lodNumber);
// Sets each vertex's boneIndices and emptySlots to those of the last block
// that covers it.
void applyBlocks(const std::vector<BlockRange>& blocks, std::vector<Vertex>& vertices);

}  // namespace korvex
