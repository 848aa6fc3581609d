// Where the reader found each value of an LTB file: byte offsets from the
// start of the file, recorded only when a run asks for them
// (RunContext::places), so that the packer can write an edited model over the
// file it was read from (pack/on_base.h). Only the sections the reader
// reached are recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvex {

struct LtbPlaces {
  // A LOD's header and its geometry, which starts with the type words; its
  // vertex layout and where its records, indices and bone data lie follow
  // from them (model/ltb_format.h).
  struct Lod {
    std::size_t header = 0;    // its texture count, the first field of the LOD
    std::size_t geometry = 0;  // its first type word
    std::uint32_t lodKind = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
  };
  struct Mesh {
    std::size_t name = 0;          // its name's length field
    std::size_t lodDistances = 0;  // its first LOD distance
    std::vector<Lod> lods;
  };
  struct Animation {
    std::size_t record = 0;        // its translation, the first field
    std::size_t compression = 0;   // the field after the name
    std::vector<std::size_t> keyframes;  // each keyframe's time
    std::vector<std::size_t> tracks;     // where the track of each slot from 1 to T - 1 starts
  };

  std::size_t commandString = 0;  // its length field
  std::size_t globalRadius = 0;
  std::vector<Mesh> meshes;
  std::vector<std::size_t> bones;        // each record's name length field
  std::vector<std::size_t> weightSets;   // the same of each set
  std::vector<std::size_t> childModels;  // each name's length field
  std::vector<Animation> animations;
  std::vector<std::size_t> sockets;   // each socket's node index
  std::vector<std::size_t> bindings;  // each binding record's name length field
};

}  // namespace korvex
