// Facts of the LTB format that both the reader (ltb/) and the packer (pack/)
// hold to: the vertex layouts the mesh-type words select, the node-track
// slots of an animation, and the limits past which the reader stops.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/options.h"

namespace korvex {

// The bone byte of a weight block's slot that names no bone.
constexpr std::uint8_t NO_BONE = 255;

// A LOD has four texture slots; a larger count means the header was misread.
constexpr std::uint32_t MAX_TEXTURE_COUNT = 256;

// Node keys are the one part of an animation that no file bytes back (the
// repeat of the last kept key writes K keys from as few as none), so their
// total over the model's animations, T x K summed, is capped: it bounds the
// output, not the memory, which only holds the keys the file gave.
constexpr std::uint64_t MAX_NODE_KEYS = std::uint64_t{1} << 25;

// Whether a key's n components are all zero (compared with 0.0, so -0.0 is
// zero too): the reader gives such a key, after the first of its track, the
// key before it.
inline bool allZero(const float* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!(v[i] == 0.0f)) return false;
  }
  return true;
}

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

// Bytes of the header tail after a LOD's type words.
constexpr std::uint32_t lodHeaderTail(std::uint32_t lodKind) { return lodKind == 4 ? 20 : lodKind == 5 ? 18 : 0; }

// Bytes of one vertex record.
constexpr std::size_t recordBytes(const VertexLayout& layout) {
  return 24 + (layout.includeWeights ? 12 : 0) + layout.skipDataSize + (layout.includeUVs ? 8 : 0);
}

// Number of node-track slots of every animation: one more than the bones
// for Combat Arms and view models, whose slot 0 is not a bone.
constexpr std::uint32_t trackSlotCount(std::uint16_t boneCount, std::uint16_t profile) {
  return std::uint32_t{boneCount} + static_cast<std::uint32_t>(slotOfBone0(profile));
}

}  // namespace korvex
