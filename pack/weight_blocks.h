#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/model.h"
#include "pack/byte_sink.h"
#include "pack/pack_stop.h"

namespace korvex {

// The bone bytes of a vertex's four slots in a weight block: a bone number
// of slots 0 to 2 (a whole number from 0 to 254; 0, which the LTA writes as
// no bone, is NO_BONE), and slot 3's bone where it is one from 1 to 254
// (the LTA does not write slot 3). Any other number in slots 0 to 2 stops.
std::array<std::uint8_t, 4> slotBytes(const Vertex& v, const PackRecord& record, std::size_t vertex);

// A weight block: vertices first to end - 1, which take its bone bytes.
struct WeightBlock {
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  std::array<std::uint8_t, 4> bones{};
};

// The blocks that give every vertex its slot bytes, in file order.
std::vector<WeightBlock> planWeightBlocks(const std::vector<Vertex>& vertices, const PackRecord& record);

// The skin weight data after the index list: the block count, the blocks,
// an empty trailer.
void packWeightBlocks(ByteSink& out, const std::vector<WeightBlock>& blocks);

}  // namespace korvex
