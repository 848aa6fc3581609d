// LOD geometry, from offset 41 of the LOD (little-endian):
//   u32 type word F, u32 type word S (lodKind 0: no header tail)
//   V vertex records: f32 x 3 position, [f32 x 3 weights], f32 x 3 normal,
//                     [f32 u, f32 v] as the layout says
//   I x u16 index list
//   bone data: skin weight blocks with post data, else u8 0, u8 bone
// The layout is the smallest of three that holds the LOD: type 1 (F 1, S 1:
// texture coordinates, no weights; one bone for the LOD, or weight blocks
// under Combat Arms), type 2 without texture coordinates (F 1, S 2) and with
// them (F 4, S 2), both with weights and weight blocks.
#include "pack/lod_geometry.h"

#include <bit>

#include "model/ltb_format.h"
#include "model/weight_line.h"
#include "pack/weight_blocks.h"

namespace korvex {

namespace {

struct TypeWords {
  std::uint32_t first;
  std::uint32_t second;
};

// In the order chosen among layouts of one record size.
constexpr TypeWords CANDIDATES[] = {{1, 1}, {1, 2}, {4, 2}};

bool noWeight(const float* w) { return w[0] == 0.0f && w[1] == 0.0f && w[2] == 0.0f; }

bool hasBits(const Uv& uv) { return std::bit_cast<std::uint32_t>(uv.u) != 0 || std::bit_cast<std::uint32_t>(uv.v) != 0; }

// The weights of each vertex record. The reader gives a record of no weight
// the weights of the vertex before it, so the vertices from the first on
// whose lines no weight also writes are written without weights (all of a
// LOD of one bone each, or of bone shares); a vertex bound wholly to bone 0,
// which only no weight writes, must be one of them. After them each vertex's
// own weights are written, and one of no weight gets its bones' equal
// shares, which write the same line.
class WeightRecords {
 public:
  WeightRecords(const std::vector<Vertex>& vertices, const PackRecord& record) : vertices_(vertices) {
    const float none[3] = {0.0f, 0.0f, 0.0f};
    while (zeroUntil_ < vertices.size()) {
      const Vertex& v = vertices[zeroUntil_];
      if (!sameWeightLine(weightLineOf(none, v.boneIndices), weightLineOf(v))) break;
      ++zeroUntil_;
    }
    for (std::size_t i = vertices.size(); i-- > zeroUntil_;) {
      if (weightLineOf(vertices[i]).wholeToBone0) {
        PackRecord at = record;
        at.item = zeroUntil_;
        stopPacking(at, "its weights write a line that no weight does not, and vertex " + std::to_string(i) +
                            " after it is bound wholly to bone 0, which needs every vertex up to it written without "
                            "weights (the reader gives a vertex of no weight the weights of the one before)");
      }
    }
  }

  // Whether some record holds a weight.
  bool anyWeight() const { return zeroUntil_ < vertices_.size(); }

  // The record of vertex i; called for each vertex in order.
  void next(std::size_t i, float* out) const {
    const Vertex& v = vertices_[i];
    if (i < zeroUntil_) {
      out[0] = out[1] = out[2] = 0.0f;
    } else if (!noWeight(v.weights)) {
      std::copy(v.weights, v.weights + 3, out);
    } else {
      shareWeights(v.boneIndices, out);
    }
  }

 private:
  const std::vector<Vertex>& vertices_;
  std::size_t zeroUntil_ = 0;  // the vertices written without weights
};

// The one bone of every vertex, where the LOD needs no more: no weight, and
// each vertex's bones (B, 0, 0, 0) for one whole B from 0 to 255.
bool oneBone(const std::vector<Vertex>& vertices, bool anyWeight, float& bone) {
  bone = vertices.empty() ? 0.0f : vertices[0].boneIndices[0];
  if (anyWeight || !(bone >= 0.0f && bone <= 255.0f && std::trunc(bone) == bone)) return false;
  for (const Vertex& v : vertices) {
    const float* b = v.boneIndices;
    if (!(b[0] == bone && b[1] == 0.0f && b[2] == 0.0f && b[3] == 0.0f)) return false;
  }
  return true;
}

}  // namespace

void packLodGeometry(ByteSink& out, const MeshLod& lod, const PackRecord& record, std::uint16_t profile) {
  const std::vector<Vertex>& vertices = lod.vertices;
  WeightRecords weights(vertices, record);
  float bone = 0.0f;
  const bool rigid = oneBone(vertices, weights.anyWeight(), bone);
  const std::size_t uvCount = std::min(lod.uvs.size(), vertices.size());
  bool needsUvs = false;
  for (std::size_t i = 0; i < uvCount && !needsUvs; ++i) needsUvs = hasBits(lod.uvs[i]);

  const TypeWords* chosen = nullptr;
  VertexLayout layout;
  for (const TypeWords& words : CANDIDATES) {
    const VertexLayout l = layoutFor(meshTypeOf(words.first, words.second, profile), words.first, 0, profile);
    if ((weights.anyWeight() && !l.includeWeights) || (needsUvs && !l.includeUVs) || (!l.includePostData && !rigid)) {
      continue;
    }
    const bool better = chosen == nullptr || recordBytes(l) < recordBytes(layout) ||
                        (recordBytes(l) == recordBytes(layout) && layout.includePostData && !l.includePostData);
    if (better) {
      chosen = &words;
      layout = l;
    }
  }
  std::vector<WeightBlock> blocks;
  if (layout.includePostData) blocks = planWeightBlocks(vertices, record);

  out.u32(chosen->first);
  out.u32(chosen->second);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const Vertex& v = vertices[i];
    out.f32s(v.position, 3);
    if (layout.includeWeights) {
      float w[3] = {0.0f, 0.0f, 0.0f};
      weights.next(i, w);
      out.f32s(w, 3);
    }
    out.f32s(v.normal, 3);
    out.zeros(layout.skipDataSize);
    if (layout.includeUVs) {
      const Uv uv = i < uvCount ? lod.uvs[i] : Uv{};
      out.f32(uv.u);
      out.f32(uv.v);
    }
  }
  for (std::uint16_t index : lod.indices) out.u16(index);
  if (layout.includePostData) {
    packWeightBlocks(out, blocks);
  } else {
    out.u8(0);
    out.u8(static_cast<std::uint8_t>(bone));
  }
}

}  // namespace korvex
