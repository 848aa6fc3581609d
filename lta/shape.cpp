#include "lta/shape.h"

#include "lta/document.h"

namespace korvex {

namespace {

// Texture slots past the four stored ones are written with all bits set.
constexpr std::uint32_t MISSING_TEXTURE = 0xFFFFFFFFu;

void writeUv(TextSink& out, const Vec3* uv) {
  out.append("\t\t\t\t\t\t( ");
  out.f32(uv != nullptr ? uv->x : 0.0f);
  out.put(' ');
  out.f32(uv != nullptr ? uv->y : 0.0f);
  out.append(" )\n");
}

}  // namespace

// Loops run over the lists themselves, not the 16-bit counts of the LOD: a
// LOD of 32,768 or more indices must not lose its faces.
void writeShape(TextSink& out, const Mesh& mesh, std::size_t k, const Options& options) {
  const MeshLod& lod = checkedAt(mesh.lods, k);
  out.append("\t(shape \"");
  appendShapeName(out, mesh, k);
  out.append("\" \n\t\t(geometry \n\t\t\t(mesh \"");
  appendShapeName(out, mesh, k);
  out.append("\" \n\t\t\t\t(vertex \n\t\t\t\t\t(\n");
  for (const Vertex& v : lod.vertices) {
    out.append("\t\t\t\t\t\t( ");
    appendFloats(out, v.position, 3);
    out.append(")\n");
  }
  out.append("\t\t\t\t\t)\n\t\t\t\t)\n\t\t\t\t(normals \n\t\t\t\t\t(\n");
  for (const Vertex& v : lod.vertices) {
    out.append("\t\t\t\t\t\t( ");
    appendFloats(out, v.normal, 3);
    out.append(" )\n");
  }
  out.append("\t\t\t\t\t)\n\t\t\t\t)\n");

  if ((options.profile & GAME_CARMS) == 0) {
    out.append("\t\t\t\t(uvs \n\t\t\t\t\t(\n");
    // Each corner carries the coordinates of the vertex it names; a corner
    // naming no UV entry gets zeros.
    for (std::size_t i = 0; i < lod.uvs.size(); ++i) {
      const Vec3* uv = nullptr;
      if (i < lod.indices.size() && lod.indices[i] < lod.uvs.size()) uv = &lod.uvs[lod.indices[i]];
      writeUv(out, uv);
    }
    out.append("\t\t\t\t\t)\n\t\t\t\t)\n");
  }

  out.append("\t\t\t\t(tex-fs \n\t\t\t\t\t( ");
  for (std::size_t i = 0; i < lod.indices.size(); ++i) {
    out.u32(static_cast<std::uint32_t>(i));
    out.put(' ');
  }
  out.append(")\n\t\t\t\t)\n\t\t\t\t(tri-fs \n\t\t\t\t\t( ");
  for (std::uint32_t index : lod.indices) {
    out.i32(static_cast<std::int32_t>(index));
    out.put(' ');
  }
  out.append(")\n\t\t\t\t)\n\t\t\t)\n\t\t)\n\t\t(texture-indices \n\t\t\t(");
  for (std::uint32_t t = 0; t < lod.textureCount; ++t) {
    out.u32(t < 4 ? lod.textures[t] : MISSING_TEXTURE);
    out.put(' ');
  }
  out.append(")\n\t\t)\n\t\t(renderstyle-index ");
  out.u32(lod.renderStyle);
  out.append(" )\n\t\t(render-priority ");
  out.u32(lod.renderPriority);
  out.append(" )\n\t)\n");
}

}  // namespace korvex
