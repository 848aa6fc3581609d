// Skin weight data (little-endian), after the index list of a LOD with post data:
//   u32 block count N
//   N blocks of 12 bytes: i16 start, i16 count, 4 x u8 bone numbers (255 = no
//                         bone), u32 index value 0 (the reader only dumps it)
//   u8 trailer length 0
// Each run of vertices of the same bone bytes is a block, at most 32,767
// vertices long; runs of no bone need none. Both fields are signed 16-bit, so
// a block reaches at most vertex 65,533, and one that covers a vertex past
// 32,767 starts at 32,767 at the latest: where a LOD has such blocks they are
// written from the last run to the first, every run of no bone below the last
// run of bones included, so that each vertex ends with its own run's bones
// (the last block that covers a vertex wins).
#include "pack/weight_blocks.h"

#include <cmath>
#include <string>

#include "model/ltb_format.h"

namespace korvex {

namespace {

constexpr std::uint32_t MAX_BLOCK_VERTICES = 32767;
constexpr std::uint32_t LAST_START = 32767;
constexpr std::uint32_t COVERABLE = LAST_START + MAX_BLOCK_VERTICES;  // vertices 0 to 65,533

bool emptyBones(const std::array<std::uint8_t, 4>& bones) {
  for (std::uint8_t b : bones) {
    if (b != NO_BONE) return false;
  }
  return true;
}

bool wholeBone(float b) { return b >= 1.0f && b <= 254.0f && std::trunc(b) == b; }

}  // namespace

std::array<std::uint8_t, 4> slotBytes(const Vertex& v, const PackRecord& record, std::size_t vertex) {
  std::array<std::uint8_t, 4> bytes;
  for (int s = 0; s < 4; ++s) {
    const float b = v.boneIndices[s];
    if (b == 0.0f || (s == 3 && !wholeBone(b))) {
      bytes[s] = NO_BONE;
    } else if (wholeBone(b)) {
      bytes[s] = static_cast<std::uint8_t>(b);
    } else {
      PackRecord at = record;
      at.item = vertex;
      stopPacking(at, "its bone number " + std::to_string(b) + " in slot " + std::to_string(s) +
                          " is no whole number from 0 to 254, the bones a weight block's byte names (255 is no bone)");
    }
  }
  return bytes;
}

std::vector<WeightBlock> planWeightBlocks(const std::vector<Vertex>& vertices, const PackRecord& record) {
  std::vector<WeightBlock> runs;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const std::array<std::uint8_t, 4> bones = slotBytes(vertices[i], record, i);
    if (!runs.empty() && runs.back().bones == bones && runs.back().end - runs.back().first < MAX_BLOCK_VERTICES) {
      ++runs.back().end;
    } else {
      runs.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1), bones});
    }
  }
  // Runs of no bone after the last run of bones are left out either way.
  while (!runs.empty() && emptyBones(runs.back().bones)) runs.pop_back();
  if (runs.empty()) return runs;
  if (runs.back().end > COVERABLE) {
    PackRecord at = record;
    at.item = std::max(runs.back().first, COVERABLE);
    stopPacking(at, "it names a bone past vertex 65,533, the last a weight block reaches");
  }
  if (runs.back().first <= LAST_START) {
    std::erase_if(runs, [](const WeightBlock& b) { return emptyBones(b.bones); });
    return runs;
  }
  std::vector<WeightBlock> reversed(runs.rbegin(), runs.rend());
  return reversed;
}

void packWeightBlocks(ByteSink& out, const std::vector<WeightBlock>& blocks) {
  out.u32(static_cast<std::uint32_t>(blocks.size()));
  for (const WeightBlock& b : blocks) {
    const std::uint32_t start = std::min(b.first, LAST_START);
    out.u16(static_cast<std::uint16_t>(start));
    out.u16(static_cast<std::uint16_t>(b.end - start));
    for (std::uint8_t bone : b.bones) out.u8(bone);
    out.u32(0);
  }
  out.u8(0);
}

}  // namespace korvex
