// Skin weight data (little-endian), after the index list of a LOD with post data:
//   u32 block count N
//   N blocks of 12 bytes: i16 start, i16 count, 4 x u8 bone numbers (255 = no
//                         bone), u32 index value (shown in the dump only)
//   u8 trailer length L, then L bytes skipped
// Block b names the bones of vertices start .. start + count - 1; a later
// block overwrites an earlier one. Vertices outside the LOD are skipped.
#include "ltb/weight_blocks.h"

#include <algorithm>

#include "ltb/dumps.h"
#include "model/ltb_format.h"

namespace korvex {

// Sets each vertex to the bones (and empty slots) of the last block that
// covers it. Blocks are
// walked from the last, and each vertex is set once: nextUnset[v] leads to
// the first vertex from v on that no later block has set (with the path
// halved on every lookup), so the cost is linear in blocks plus vertices
// however much the ranges overlap.
void applyBlocks(const std::vector<BlockRange>& blocks, std::vector<Vertex>& vertices) {
  if (blocks.empty()) return;
  // Both fields are signed 16-bit, so no block reaches past this vertex.
  constexpr std::size_t COVERABLE = 32767 + 32767;
  std::vector<std::uint32_t> nextUnset(std::min(vertices.size(), COVERABLE) + 1);
  for (std::size_t v = 0; v < nextUnset.size(); ++v) nextUnset[v] = static_cast<std::uint32_t>(v);
  auto find = [&nextUnset](std::uint32_t v) {
    while (nextUnset[v] != v) {
      nextUnset[v] = nextUnset[nextUnset[v]];
      v = nextUnset[v];
    }
    return v;
  };
  for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) {
    for (std::uint32_t v = find(b->first); v < b->last; v = find(v + 1)) {
      std::copy(b->bones, b->bones + 4, vertices[v].boneIndices);
      vertices[v].emptySlots = b->emptySlots;
      nextUnset[v] = v + 1;
    }
  }
}

std::vector<BlockRange> readBlockRanges(ByteReader& in, const Model& model, const Options& options, const RunContext& run,
                                        std::size_t vertexCount, const std::string& meshName,
                                        std::uint32_t lodNumber) {
  DumpFile dump;
  if (options.debug) {
    // Named after the mesh, as the LOD's dump.
    dump.open(dumpPath(model.inputPath, weightsDumpSuffix(meshName, lodNumber)), run, true);
  }

  std::uint32_t blockCount = in.u32();
  std::uint32_t previousIndexValue = 0;
  const std::int64_t vertexTotal = static_cast<std::int64_t>(vertexCount);
  std::vector<BlockRange> ranges;
  reserveFromFile(ranges, blockCount, in, 12);
  for (std::uint32_t b = 0; b < blockCount; ++b) {
    std::int16_t start = in.i16();
    std::int16_t count = in.i16();
    std::uint8_t boneBytes[4];
    in.read(boneBytes, 4);
    std::uint32_t indexValue = in.u32();

    if (dump.isOpen()) {
      dump.text("Start: ").i32(start).text("\t#: ").i32(count).text("\tIndices: ");
      dump.u32(previousIndexValue).text("\t").u32(indexValue).newline();
      for (int s = 0; s < 4; ++s) {
        if (s > 0) dump.text("\t");
        dump.u32(boneBytes[s]);
      }
      dump.newline().newline();
    }
    previousIndexValue = indexValue;

    std::int64_t first = std::max<std::int64_t>(start, 0);
    std::int64_t last = std::min<std::int64_t>(std::int64_t{start} + count, vertexTotal);
    if (first >= last) continue;
    BlockRange& range = ranges.emplace_back();
    range.first = static_cast<std::uint32_t>(first);
    range.last = static_cast<std::uint32_t>(last);
    for (int s = 0; s < 4; ++s) {
      const bool empty = boneBytes[s] == NO_BONE;
      range.bones[s] = empty ? 0.0f : static_cast<float>(boneBytes[s]);
      if (empty) range.emptySlots = static_cast<std::uint8_t>(range.emptySlots | (1u << s));
    }
  }
  std::uint8_t trailer = in.u8();
  in.seekFromCurrent(trailer);
  return ranges;
}

}  // namespace korvex
