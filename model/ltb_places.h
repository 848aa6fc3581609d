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
  struct Lod {
    std::size_t header = 0;    // its texture count, the first field of the LOD
    std::size_t vertices = 0;  // its first vertex record
    std::size_t recordBytes = 0;
    bool weights = false;  // the records hold 3 weights after the position
    bool uvs = false;      // the records end in u, v
    std::size_t indices = 0;   // its first index
    std::size_t boneData = 0;  // the weight-block count, or the ignored byte before the one bone
    bool blocks = false;       // weight blocks follow the indices
  };
  struct Mesh {
    std::size_t name = 0;          // its name's length field
    std::size_t lodDistances = 0;  // its first LOD distance
    std::vector<Lod> lods;
  };
  // The first key of each part of a node track, and the count the file gives
  // (the keyframe count under compression 0, which stores no count).
  struct Track {
    std::size_t positions = 0;
    std::uint32_t positionCount = 0;
    std::size_t rotations = 0;
    std::uint32_t rotationCount = 0;
  };
  struct Animation {
    std::size_t record = 0;        // its translation, the first field
    std::size_t compression = 0;   // the field after the name
    std::vector<std::size_t> keyframes;  // each keyframe's time
    std::vector<Track> tracks;     // slots 1 to T - 1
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
