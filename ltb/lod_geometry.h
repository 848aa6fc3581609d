#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ltb/dumps.h"
#include "ltb/byte_reader.h"
#include "model/ltb_format.h"
#include "model/model.h"
#include "model/options.h"
#include "model/run_context.h"

namespace korvex {

class Console;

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
