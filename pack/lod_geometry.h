#pragma once

#include <cstdint>

#include "model/model.h"
#include "pack/byte_sink.h"
#include "pack/pack_stop.h"

namespace korvex {

// A LOD's geometry from its mesh-type words to its end, in the smallest
// vertex layout that holds what the LTA writes of it (record names the mesh
// and the LOD).
void packLodGeometry(ByteSink& out, const MeshLod& lod, const PackRecord& record, std::uint16_t profile);

}  // namespace korvex
