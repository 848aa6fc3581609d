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

namespace korvex {

void readWeightBlocks(ByteReader& in, const Model& model, const Options& options, std::vector<Vertex>& vertices,
                      const std::string& meshName, std::uint32_t lodNumber) {
  DumpFile dump;
  if (options.debug) {
    std::string suffix(1, '_');
    suffix.append(safeFileNamePart(meshName)).append("_Weights[");
    suffix.append(std::to_string(static_cast<std::int32_t>(lodNumber))).append("].txt");
    dump.open(dumpPath(model.inputPath, suffix));
  }

  std::uint32_t blockCount = in.u32();
  std::uint32_t previousIndexValue = 0;
  const std::int64_t vertexTotal = static_cast<std::int64_t>(vertices.size());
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

    float bones[4];
    for (int s = 0; s < 4; ++s) bones[s] = boneBytes[s] == 255 ? 0.0f : static_cast<float>(boneBytes[s]);
    std::int64_t first = std::max<std::int64_t>(start, 0);
    std::int64_t last = std::min<std::int64_t>(std::int64_t{start} + count, vertexTotal);
    for (std::int64_t v = first; v < last; ++v) {
      std::copy(bones, bones + 4, vertices[static_cast<std::size_t>(v)].boneIndices);
    }
  }

  std::uint8_t trailer = in.u8();
  in.seekFromCurrent(trailer);
}

}  // namespace korvex
