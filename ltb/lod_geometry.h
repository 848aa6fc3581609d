#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ltb/dumps.h"
#include "ltb/byte_reader.h"
#include "model/model.h"
#include "model/options.h"
#include "model/run_context.h"

namespace korvex {

class Console;

// Which optional parts the vertex records of a LOD have.
struct VertexLayout {
  bool includeWeights = false;
  bool includeUVs = true;
  std::uint32_t skipDataSize = 0;  // bytes of extra data after the normal
  bool includePostData = false;    // skin weight blocks follow the index list
};

// The mesh type of a LOD from its two type words.
std::uint32_t meshTypeOf(std::uint32_t first, std::uint32_t second, std::uint16_t profile);
VertexLayout layoutFor(std::uint32_t type, std::uint32_t first, std::uint32_t lodKind, std::uint16_t profile);

// What the mesh section knows of a LOD when its geometry is read.
struct LodContext {
  const std::string& meshName;
  std::uint32_t lodNumber;  // counted from 1
  std::uint32_t lodKind;
  std::uint32_t vertexCount;
  std::uint32_t indexCount;  // 3 x triangle count, never below vertexCount
  DumpFile& dump;            // open only with -debug
};

// Reads a LOD from its mesh-type words to its end. The arrays come in empty
// and grow only as their bytes are read; on return vertices holds vertexCount
// records, uvs as many entries when the layout has coordinates (none
// otherwise) and indices indexCount entries.
void readLodGeometry(ByteReader& in, Model& model, const Options& options, const RunContext& run, Console& console,
                     const LodContext& lod,
                     std::vector<Vertex>& vertices, std::vector<std::uint16_t>& indices, std::vector<Uv>& uvs);

}  // namespace korvex
