// Mesh section (little-endian), right after the header; per mesh:
//   u16 name length n, n name bytes (written whole; a mesh of no name takes
//     the name of the mesh before it, so it can follow only one of none)
//   u16 LOD count k, 2 zero bytes, k x f32 LOD distances, 8 zero bytes
//   k LODs, each:
//     u32 texture count, 4 x u32 textures, u32 render style, u8 render priority,
//     u32 lodKind 0 (no header tail), u32 0, u32 vertex count, u32 triangle count,
//     then the geometry written by packLodGeometry
#include "pack/mesh.h"

#include "model/ltb_format.h"
#include "pack/lod_geometry.h"
#include "pack/pack_stop.h"

namespace korvex {

namespace {

void checkMesh(const Mesh& mesh, const PackRecord& record, const Mesh* before) {
  checkNameLength(mesh.name, record, "name");
  if (mesh.name.empty() && before != nullptr && !before->name.empty()) {
    stopPacking(record, "it has no name, and a mesh of no name in the file takes the name of the mesh before it");
  }
  checkCount(mesh.lods.size(), 0xFFFF, record, "the LOD count");
  if (mesh.lodDistances.size() < mesh.lods.size()) {
    stopPacking(record, "it has " + std::to_string(mesh.lodDistances.size()) + " LOD distances for " +
                            std::to_string(mesh.lods.size()) + " LODs");
  }
  for (std::size_t k = 0; k < mesh.lods.size(); ++k) {
    const MeshLod& lod = mesh.lods[k];
    PackRecord at = record;
    at.lod = k;
    checkCount(lod.textureCount, MAX_TEXTURE_COUNT, at, "the texture count");
    if (lod.indices.size() % 3 != 0) {
      stopPacking(at, "its " + std::to_string(lod.indices.size()) +
                          " triangle corners are no whole number of triangles");
    }
    checkCount(lod.indices.size(), 0xFFFFFFFF, at, "the triangle corner count");
    if (lod.vertices.size() > lod.indices.size()) {
      stopPacking(at, "it has " + std::to_string(lod.vertices.size()) + " vertices and " +
                          std::to_string(lod.indices.size()) +
                          " triangle corners; the reader takes no LOD of more vertices than corners");
    }
  }
}

}  // namespace

void packMeshSection(ByteSink& out, const Model& model, const Options& options) {
  const std::vector<Mesh>& meshes = model.meshes;
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    checkMesh(meshes[m], {PackSection::Mesh, m, meshes[m].name}, m == 0 ? nullptr : &meshes[m - 1]);
  }
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    const Mesh& mesh = meshes[m];
    out.name(mesh.name);
    out.u16(static_cast<std::uint16_t>(mesh.lods.size()));
    out.zeros(2);
    out.f32s(mesh.lodDistances.data(), mesh.lods.size());
    out.zeros(8);
    for (std::size_t k = 0; k < mesh.lods.size(); ++k) {
      const MeshLod& lod = mesh.lods[k];
      out.u32(lod.textureCount);
      for (std::uint32_t t : lod.textures) out.u32(t);
      out.u32(lod.renderStyle);
      out.u8(lod.renderPriority);
      out.u32(0);
      out.u32(0);
      out.u32(static_cast<std::uint32_t>(lod.vertices.size()));
      out.u32(static_cast<std::uint32_t>(lod.indices.size() / 3));
      PackRecord record{PackSection::Mesh, m, mesh.name};
      record.lod = k;
      packLodGeometry(out, lod, record, options.profile);
    }
  }
}

}  // namespace korvex
