// LOD geometry, from offset 41 of the LOD (little-endian):
//   u32 type word F, u32 type word S
//   header tail: 20 bytes for lodKind 4, 18 for lodKind 5, none otherwise
//   V vertex records: f32 x 3 position, [f32 x 3 weights], f32 x 3 normal,
//                     [extra f32 values], [f32 u, f32 v] as the layout says
//   I x u16 index list
//   bone data: skin weight blocks with post data, else u8 ignored, u8 bone
// The mesh type T comes from F and S; the layout of the records from T.
#include "ltb/lod_geometry.h"

#include <algorithm>
#include <cstring>

#include "ltb/weight_blocks.h"
#include "platform/console.h"

namespace korvex {

namespace {

void dumpTriple(DumpFile& dump, const float* v) {
  dump.showpoint(v[0]).text("\t").showpoint(v[1]).text("\t").showpoint(v[2]).newline();
}

// The index list, index by index; the array grows only as they are read.
void readIndices(ByteReader& in, std::uint32_t indexCount, DumpFile& dump, std::vector<std::uint16_t>& indices) {
  const bool dumping = dump.isOpen();
  dump.newline().text("Indices: ").newline();
  reserveFromFile(indices, indexCount, in, 2);
  for (std::uint32_t k = 0; k < indexCount; ++k) {
    std::uint16_t index = in.u16();
    indices.push_back(index);
    if (dumping) dump.u32(k).text("\t\t").u32(index).newline();
  }
}

// vertexCount records from bytes, which hold them all: what readRecords
// reads record by record, without a dump.
void decodeRecords(const std::uint8_t* bytes, const VertexLayout& layout, std::uint32_t vertexCount,
                   std::vector<Vertex>& vertices, std::vector<Uv>& uvs) {
  vertices.resize(vertexCount);
  if (layout.includeUVs) uvs.resize(vertexCount);
  const std::size_t extra = layout.skipDataSize / 4 * 4;
  for (std::uint32_t i = 0; i < vertexCount; ++i) {
    Vertex& v = vertices[i];
    std::memcpy(v.position, bytes, 12);
    bytes += 12;
    if (layout.includeWeights) {
      float w[3];
      std::memcpy(w, bytes, 12);
      bytes += 12;
      // A record of zero weights repeats the weights of the vertex before.
      if (w[0] == 0.0f && w[1] == 0.0f && w[2] == 0.0f && i >= 1) {
        std::copy(vertices[i - 1].weights, vertices[i - 1].weights + 3, v.weights);
      } else {
        std::copy(w, w + 3, v.weights);
      }
    }
    std::memcpy(v.normal, bytes, 12);
    bytes += 12 + extra;
    if (layout.includeUVs) {
      std::memcpy(&uvs[i].u, bytes, 4);
      std::memcpy(&uvs[i].v, bytes + 4, 4);
      bytes += 8;
    }
  }
}

// The records of a LOD: vertexCount vertex records, then the index list. The
// arrays come in empty and grow only as their bytes are read.
void readRecords(ByteReader& in, const VertexLayout& layout, std::uint32_t vertexCount, std::uint32_t indexCount,
                 DumpFile& dump, std::vector<Vertex>& vertices, std::vector<std::uint16_t>& indices,
                 std::vector<Uv>& uvs) {
  const bool dumping = dump.isOpen();
  vertices.clear();
  uvs.clear();
  indices.clear();
  // Records whose bytes are all in memory at once are decoded from there.
  if (!dumping) {
    // The bytes records take as they are read: extra data in whole floats.
    const std::size_t record = recordBytes(layout) - layout.skipDataSize % 4;
    if (const std::uint8_t* bytes = in.contiguous(std::size_t{vertexCount} * record)) {
      decodeRecords(bytes, layout, vertexCount, vertices, uvs);
      if (const std::uint8_t* list = in.contiguous(std::size_t{indexCount} * 2)) {
        indices.resize(indexCount);
        if (indexCount > 0) std::memcpy(indices.data(), list, std::size_t{indexCount} * 2);  // little-endian, as the file
        return;
      }
      readIndices(in, indexCount, dump, indices);
      return;
    }
  }
  // The counts are claims: reserve no more than the file can hold and let the
  // arrays grow as records are really read.
  reserveFromFile(vertices, vertexCount, in, recordBytes(layout));
  if (layout.includeUVs) reserveFromFile(uvs, vertexCount, in, recordBytes(layout));
  for (std::uint32_t i = 0; i < vertexCount; ++i) {
    Vertex& v = vertices.emplace_back();
    in.f32x3(v.position);
    if (dumping) {
      dump.u32(i).text(":\t\t");
      dumpTriple(dump, v.position);
    }
    if (layout.includeWeights) {
      float w[3];
      in.f32x3(w);
      // A record of zero weights repeats the weights of the vertex before.
      if (w[0] == 0.0f && w[1] == 0.0f && w[2] == 0.0f && i >= 1) {
        std::copy(vertices[i - 1].weights, vertices[i - 1].weights + 3, v.weights);
      } else {
        std::copy(w, w + 3, v.weights);
      }
      if (dumping) {
        dump.text("WEIGHT \t");
        dumpTriple(dump, v.weights);
      }
    }
    in.f32x3(v.normal);
    if (dumping) {
      dump.text("NORM \t\t");
      dumpTriple(dump, v.normal);
    }
    for (std::uint32_t e = 0; e < layout.skipDataSize / 4; ++e) {
      float extra = in.f32();
      if (dumping) dump.text("EXTRA ").u32(e).text("\t\t").showpoint(extra).newline();
    }
    if (layout.includeUVs) {
      // One entry per vertex: the mesh section has checked that the index
      // count is not below the vertex count, so every vertex has its corner.
      Uv& uv = uvs.emplace_back();
      uv.u = in.f32();
      uv.v = in.f32();
    }
    dump.newline();
  }

  readIndices(in, indexCount, dump, indices);
}

// The bone data after the index list: skin weight blocks with post data,
// else one bone for every vertex (after a byte that is ignored).
struct BoneData {
  bool blocksGiven = false;
  std::vector<BlockRange> blocks;
  float bone = 0.0f;

  void applyTo(std::vector<Vertex>& vertices) const {
    if (blocksGiven) {
      // A vertex that no block covers names no bone.
      for (Vertex& v : vertices) v.emptySlots = 0b1111;
      applyBlocks(blocks, vertices);
      return;
    }
    for (Vertex& v : vertices) {
      v.boneIndices[0] = bone;
      v.boneIndices[1] = 0.0f;
      v.boneIndices[2] = 0.0f;
      v.boneIndices[3] = 0.0f;
      v.emptySlots = 0b1110;
    }
  }
};

BoneData readBoneData(ByteReader& in, const Model& model, const Options& options, const RunContext& run,
                      const VertexLayout& layout,
                      const LodContext& lod) {
  BoneData data;
  data.blocksGiven = layout.includePostData;
  if (data.blocksGiven) {
    data.blocks = readBlockRanges(in, model, options, run, lod.vertexCount, lod.meshName, lod.lodNumber);
  } else {
    in.u8();
    data.bone = static_cast<float>(in.u8());
  }
  return data;
}

}  // namespace

void readLodGeometry(ByteReader& in, Model& model, const Options& options, const RunContext& run, Console& console,
                     const LodContext& lod,
                     std::vector<Vertex>& vertices, std::vector<std::uint16_t>& indices, std::vector<Uv>& uvs) {
  DumpFile& dump = lod.dump;

  std::uint32_t first = in.u32();
  console.name(upToZero(lod.meshName));
  console.text(" \t sub");
  console.i32(static_cast<std::int32_t>(lod.lodNumber));
  console.text(":\t");
  console.i32(static_cast<std::int32_t>(first));
  console.text(" ");
  dump.text("MeshType: ").u32(first).newline();

  std::uint32_t second = in.u32();
  std::uint32_t type = meshTypeOf(first, second, options.profile);
  model.meshType = type;
  dump.text("MeshType: ").u32(type).newline();
  console.i32(static_cast<std::int32_t>(type));
  console.text(" \n");

  VertexLayout layout = layoutFor(type, first, lod.lodKind, options.profile);
  dump.text("IncludeWeights: ").u32(layout.includeWeights ? 1 : 0).newline();
  dump.text("IncludeUVs: ").u32(layout.includeUVs ? 1 : 0).newline();
  dump.text("SkipDataSize: ").u32(layout.skipDataSize).newline();

  if (lod.lodKind == 4) in.seekFromCurrent(20);
  if (lod.lodKind == 5) in.seekFromCurrent(18);

  dump.text("IncludePostData: ").u32(layout.includePostData ? 1 : 0).newline();
  dump.newline().text("====== VERTICES =====").newline();

  readRecords(in, layout, lod.vertexCount, lod.indexCount, dump, vertices, indices, uvs);
  readBoneData(in, model, options, run, layout, lod).applyTo(vertices);
}

}  // namespace korvex
