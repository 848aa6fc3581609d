#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ltb/input.h"
#include "model/model.h"
#include "model/options.h"

namespace korvex {

// Reads the skin weight blocks that follow a LOD's index list and stores
// their bone numbers in the vertices' boneIndices. lodNumber counts from 1.
void readWeightBlocks(ByteReader& in, const Model& model, const Options& options, std::vector<Vertex>& vertices,
                      const std::string& meshName, std::uint32_t lodNumber);

}  // namespace korvex
