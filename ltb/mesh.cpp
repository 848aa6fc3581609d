// Mesh section (little-endian), right after the header; meshCount records of:
//   u16 name length n, n name bytes (n = 0 keeps the name of the mesh before)
//   u16 LOD count k, 2 bytes skipped, k x f32 LOD distances, 2 x u32 dropped
//   k LODs, each:
//     u32 texture count, 4 x u32 textures, u32 render style, u8 render priority,
//     u32 lodKind, u32 dropped, u32 vertex count, u32 triangle count,
//     then the geometry read by readLodGeometry
// Every list grows only as its bytes are read, so a count that claims more
// than the file holds runs into the end-of-file stop instead of an allocation.
#include "ltb/mesh.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ltb/dumps.h"
#include "ltb/lod_geometry.h"
#include "model/ltb_places.h"

namespace korvex {

namespace {

// The fewest bytes of a mesh record without LODs, and of a LOD without
// vertices or triangles: room is reserved for no more than the file can hold.
constexpr std::size_t MIN_MESH_BYTES = 14;
constexpr std::size_t MIN_LOD_BYTES = 51;

struct LodHeader {
  std::uint32_t textureCount = 0;
  std::uint32_t textures[4] = {0, 0, 0, 0};
  std::uint32_t renderStyle = 0;
  std::uint8_t renderPriority = 0;
  std::uint32_t lodKind = 0;
  std::uint32_t vertexCount = 0;
  std::uint32_t triangleCount = 0;
};

LodHeader readLodHeader(ByteReader& in) {
  LodHeader h;
  h.textureCount = in.u32();
  for (std::uint32_t& t : h.textures) t = in.u32();
  h.renderStyle = in.u32();
  h.renderPriority = in.u8();
  h.lodKind = in.u32();
  in.u32();
  h.vertexCount = in.u32();
  h.triangleCount = in.u32();
  return h;
}

}  // namespace

void readMeshSection(ByteReader& in, Model& model, const Options& options, const RunContext& run, Console& console) {
  std::string name;
  SharedName shared;  // name, held once for every mesh that takes it
  // Reserved, not grown by doubling: many small records would otherwise
  // hold up to three times their room while the array moves.
  reserveFromFile(model.meshes, model.meshCount, in, MIN_MESH_BYTES);
  std::vector<Vertex> vertices;
  std::vector<std::uint16_t> indices;
  std::vector<Uv> uvs;

  for (std::uint32_t m = 0; m < model.meshCount; ++m) {
    if (run.places != nullptr) run.places->meshes.emplace_back().name = in.position();
    std::uint16_t nameLength = in.u16();
    if (nameLength > 0) {
      in.bytes(name, nameLength);
      shared = SharedName(name);
    }

    Mesh mesh;
    mesh.name = shared;
    std::uint16_t lodCount = in.u16();
    mesh.lodCount = static_cast<std::int16_t>(lodCount);
    in.seekFromCurrent(2);
    if (run.places != nullptr) run.places->meshes.back().lodDistances = in.position();
    reserveFromFile(mesh.lodDistances, lodCount, in, 4);
    for (std::uint16_t k = 0; k < lodCount; ++k) mesh.lodDistances.push_back(in.f32());
    in.u32();
    in.u32();

    reserveFromFile(mesh.lods, lodCount, in, MIN_LOD_BYTES);
    for (std::uint16_t j = 0; j < lodCount; ++j) {
      if (run.places != nullptr) run.places->meshes.back().lods.emplace_back().header = in.position();
      LodHeader h = readLodHeader(in);
      std::uint32_t indexCount = 3u * h.triangleCount;
      if (indexCount < h.vertexCount) stopWithError(INVALID_NUMBER_MESSAGE, EXIT_INVALID_NUMBER);
      if (h.textureCount > MAX_TEXTURE_COUNT) stopWithError(INVALID_NUMBER_MESSAGE, EXIT_INVALID_NUMBER);

      const std::uint32_t lodNumber = std::uint32_t{j} + 1;
      DumpFile dump;
      if (options.debug) {
        const std::string suffix = lodDumpSuffix(name, lodNumber);
        // Named after the mesh, so the run could not plan it: its filter refuses
        // a name that would replace an input or another file of the run.
        dump.open(dumpPath(model.inputPath, suffix), run, true);
        dump.text(name).newline();
        dump.text("VertexCount: ").u32(h.vertexCount).newline();
        dump.text("IndexCount: ").u32(indexCount).newline();
        dump.text("POS in FILE: ").u64(in.position()).newline();
      }

      LodContext context{name, lodNumber, h.lodKind, h.vertexCount, indexCount, dump};
      if (run.places != nullptr) {
        LtbPlaces::Lod& place = run.places->meshes.back().lods.back();
        place.geometry = in.position();
        place.lodKind = h.lodKind;
        place.vertexCount = h.vertexCount;
        place.indexCount = indexCount;
      }
      readLodGeometry(in, model, options, run, console, context, vertices, indices, uvs);

      MeshLod& lod = mesh.lods.emplace_back();
      lod.vertexCount = static_cast<std::int16_t>(h.vertexCount & 0xFFFF);
      lod.indexCount = static_cast<std::int16_t>(indexCount & 0xFFFF);
      lod.vertices = std::move(vertices);
      lod.indices = std::move(indices);
      lod.uvs = std::move(uvs);
      lod.textureCount = h.textureCount;
      std::copy(h.textures, h.textures + 4, lod.textures);
      lod.renderStyle = h.renderStyle;
      lod.renderPriority = h.renderPriority;
      lod.meshType = model.meshType;
      vertices.clear();
      indices.clear();
      uvs.clear();
    }
    model.meshes.push_back(std::move(mesh));
  }
}

}  // namespace korvex
