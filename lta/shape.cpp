#include "lta/shape.h"

#include "lta/fragments.h"

namespace korvex {

namespace {

// Texture slots past the four stored ones are written with all bits set.
constexpr std::uint32_t MISSING_TEXTURE = 0xFFFFFFFFu;

// Estimated bytes of a line of three floats, of a UV line, of an index.
constexpr std::size_t VECTOR_LINE_BYTES = 10 + 3 * (FLOAT_BYTES + 1);
constexpr std::size_t UV_LINE_BYTES = 10 + 2 * (FLOAT_BYTES + 1);
constexpr std::size_t INDEX_BYTES = 8;

void writeUv(TextSink& out, const Uv& uv) {
  out.append("\t\t\t\t\t\t( ");
  out.f32(uv.u);
  out.put(' ');
  out.f32(uv.v);
  out.append(" )\n");
}

// One line per vertex: its three floats of member, then end.
void addVectorLines(PieceSink& pieces, const std::vector<Vertex>& vertices, const float (Vertex::*member)[3],
                    std::string_view end) {
  addRanges(pieces, vertices.size(), VECTOR_LINE_BYTES,
            [&vertices, member, end](TextSink& out, std::size_t begin, std::size_t stop) {
              for (std::size_t i = begin; i < stop; ++i) {
                out.append("\t\t\t\t\t\t( ");
                appendFloats(out, vertices[i].*member, 3);
                out.append(end);
              }
            });
}

}  // namespace

// Loops run over the lists themselves, not the 16-bit counts of the LOD: a
// LOD of 32,768 or more indices must not lose its faces.
void addShape(PieceSink& pieces, const Mesh& mesh, std::size_t k, const Options& options) {
  const MeshLod& lod = checkedAt(mesh.lods, k);
  pieces.add(
      [&mesh, k](TextSink& out, Progress&) {
        out.append("\t(shape \"");
        appendShapeName(out, mesh, k);
        out.append("\" \n\t\t(geometry \n\t\t\t(mesh \"");
        appendShapeName(out, mesh, k);
        out.append("\" \n\t\t\t\t(vertex \n\t\t\t\t\t(\n");
      },
      100 + 2 * mesh.name.size());
  addVectorLines(pieces, lod.vertices, &Vertex::position, ")\n");
  addText(pieces, "\t\t\t\t\t)\n\t\t\t\t)\n\t\t\t\t(normals \n\t\t\t\t\t(\n");
  addVectorLines(pieces, lod.vertices, &Vertex::normal, " )\n");
  addText(pieces, "\t\t\t\t\t)\n\t\t\t\t)\n");

  if ((options.profile & GAME_CARMS) == 0) {
    addText(pieces, "\t\t\t\t(uvs \n\t\t\t\t\t(\n");
    // One line per corner, carrying the coordinates of the vertex it names;
    // a vertex without coordinates (past the vertex count, or in a layout
    // that has none) gets zeros.
    addRanges(pieces, lod.indices.size(), UV_LINE_BYTES, [&lod](TextSink& out, std::size_t begin, std::size_t end) {
      const Uv none;
      for (std::size_t i = begin; i < end; ++i) {
        const std::uint16_t j = lod.indices[i];
        writeUv(out, j < lod.uvs.size() ? lod.uvs[j] : none);
      }
    });
    addText(pieces, "\t\t\t\t\t)\n\t\t\t\t)\n");
  }

  const std::vector<std::uint16_t>& indices = lod.indices;
  addText(pieces, "\t\t\t\t(tex-fs \n\t\t\t\t\t( ");
  addRanges(pieces, indices.size(), INDEX_BYTES, [](TextSink& out, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      out.u32(static_cast<std::uint32_t>(i));
      out.put(' ');
    }
  });
  addText(pieces, ")\n\t\t\t\t)\n\t\t\t\t(tri-fs \n\t\t\t\t\t( ");
  addRanges(pieces, indices.size(), INDEX_BYTES, [&indices](TextSink& out, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      out.i32(static_cast<std::int32_t>(indices[i]));
      out.put(' ');
    }
  });
  pieces.add(
      [&lod](TextSink& out, Progress&) {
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
      },
      100 + std::size_t{lod.textureCount} * 11);
}

void writeShape(TextSink& out, const Mesh& mesh, std::size_t k, const Options& options) {
  SilentProgress silent;
  InlinePieces pieces(out, silent);
  addShape(pieces, mesh, k, options);
}

}  // namespace korvex
