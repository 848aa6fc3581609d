/*
 * Reads one shape block from the tokens into a LOD whose vertices already exist. parseShape walks
 * the inner blocks in their fixed order, and the lines of positions and normals are matched to the
 * vertices by their place. Texture coordinates come per corner and before the triangles, so they
 * are held aside until tri-fs tells which vertex each corner names; placeUvs then spreads them. A
 * mismatch throws a Stop, which leaves the LOD partly filled.
 */
#include "parse/shape.h"

#include <cstring>

namespace korvex {

namespace {

// Texture slots past the four the model holds are written with all bits set.
constexpr std::uint32_t MISSING_TEXTURE = 0xFFFFFFFFu;

// Compares bits and not values: 0 and -0 differ, since they print differently, and a NaN equals
// itself.
bool sameBits(const Uv& a, const Uv& b) { return std::memcmp(&a, &b, sizeof(Uv)) == 0; }

// One line of three floats per vertex, into member; the lines must be as
// many as the deformer's weight lines.
void parseVectorLines(LtaTokens& in, MeshLod& lod, float (Vertex::*member)[3], std::string_view what) {
  in.open();
  std::size_t i = 0;
  while (!in.atClose()) {
    // Tested before the line is read, so that no line is stored past the last vertex.
    if (i == lod.vertices.size()) {
      in.fail("more " + std::string(what) + " than the deformer's " + std::to_string(lod.vertices.size()) +
              " weight lines");
    }
    float* v = lod.vertices[i++].*member;
    in.open();
    v[0] = in.f32();
    v[1] = in.f32();
    v[2] = in.f32();
    in.close();
  }
  if (i != lod.vertices.size()) {
    in.fail(std::to_string(i) + " " + std::string(what) + " where the deformer has " +
            std::to_string(lod.vertices.size()) + " weight lines");
  }
  in.close();
}

// The texture coordinates of each corner, in corner order.
std::vector<Uv> parseCornerUvs(LtaTokens& in) {
  std::vector<Uv> corners;
  in.open();
  while (!in.atClose()) {
    Uv& uv = corners.emplace_back();
    in.open();
    uv.u = in.f32();
    uv.v = in.f32();
    in.close();
  }
  in.close();
  return corners;
}

// Each vertex takes the coordinates of the corners that name it, which must
// agree; a corner past the vertices carries zeros, as the writer gives it.
void placeUvs(const LtaTokens& in, Place where, MeshLod& lod, const std::vector<Uv>& corners) {
  // The loop below indexes lod.indices by corner, so the two counts must agree first.
  if (corners.size() != lod.indices.size()) {
    in.failAt(where, std::to_string(corners.size()) + " texture coordinates where the shape has " +
                         std::to_string(lod.indices.size()) + " corners");
  }
  lod.uvs.assign(lod.vertices.size(), Uv{});
  // Tells a vertex whose coordinates were given as zero from one that no corner has named yet; the
  // values alone cannot.
  std::vector<bool> given(lod.vertices.size());
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const std::uint16_t j = lod.indices[i];
    // With 4 vertices, a corner that names vertex 7 is accepted if its coordinates are zero, and
    // they are stored nowhere.
    if (j >= lod.vertices.size()) {
      if (!sameBits(corners[i], Uv{})) {
        in.failAt(where, "texture coordinates of corner " + std::to_string(i) + " for vertex " + std::to_string(j) +
                             ", past the " + std::to_string(lod.vertices.size()) + " vertices");
      }
      continue;
    }
    if (given[j] && !sameBits(lod.uvs[j], corners[i])) {
      in.failAt(where, "corner " + std::to_string(i) + " gives vertex " + std::to_string(j) +
                           " other texture coordinates than a corner before it");
    }
    lod.uvs[j] = corners[i];
    given[j] = true;
  }
}

}  // namespace

// For a mesh named arm, LOD 0 is arm, LOD 1 is arm_0 and LOD 2 is arm_1.
std::string shapeName(const Mesh& mesh, std::size_t k) {
  std::string name = mesh.name.str();
  if (k >= 1) {
    name.push_back('_');
    name.append(std::to_string(k - 1));
  }
  return name;
}

// The indices and the texture count are added to, not reset, so the LOD must come with no indices
// and a count of zero.
void parseShape(LtaTokens& in, Mesh& mesh, std::size_t k, const Options& options) {
  MeshLod& lod = mesh.lods[k];
  const std::string shape = shapeName(mesh, k);
  in.enter(Block::Shape);
  in.nameOf(shape, "the shape");
  in.enter(Block::Geometry);
  in.enter(Block::Mesh);
  in.nameOf(shape, "the shape");
  in.enter(Block::Vertex);
  parseVectorLines(in, lod, &Vertex::position, "vertices");
  in.close();
  in.enter(Block::Normals);
  parseVectorLines(in, lod, &Vertex::normal, "normals");
  in.close();

  std::vector<Uv> corners;
  Place uvsPlace;
  // Under GAME_CARMS no block of texture coordinates is looked for, and lod.uvs is left untouched.
  const bool withUvs = (options.profile & GAME_CARMS) == 0;
  if (withUvs) {
    in.enter(Block::Uvs);
    // Kept because the coordinates can be checked only after the triangles are read; a fault found
    // then still points at this block.
    uvsPlace = in.place();
    corners = parseCornerUvs(in);
    in.close();
  }

  // tex-fs numbers the corners, 0 to n - 1; tri-fs names each corner's vertex.
  in.enter(Block::TexFs);
  in.open();
  // Ends as the number of corners, which tri-fs must match.
  std::uint32_t corner = 0;
  while (!in.atClose()) {
    const Place at = in.place();
    if (in.u32() != corner) in.failAt(at, "tex-fs " + std::to_string(corner) + " expected: the corners are numbered in order");
    ++corner;
  }
  in.close();
  in.close();
  in.enter(Block::TriFs);
  const Place triPlace = in.place();
  in.open();
  lod.indices.reserve(corner);
  while (!in.atClose()) lod.indices.push_back(static_cast<std::uint16_t>(in.whole(0, UINT16_MAX)));
  if (lod.indices.size() != corner) {
    in.fail(std::to_string(lod.indices.size()) + " corners in tri-fs where tex-fs numbers " + std::to_string(corner));
  }
  // Six corners make two triangles; seven are refused.
  if (lod.indices.size() % 3 != 0) {
    in.failAt(triPlace, std::to_string(lod.indices.size()) + " corners, not whole triangles");
  }
  // These four close the list, tri-fs, the mesh and the geometry; the shape itself stays open for
  // the texture and render blocks.
  in.close();
  in.close();
  in.close();
  in.close();
  // Keeps the low 16 bits: 40002 corners are stored as -25534. Code that needs the true count must
  // take lod.indices.size().
  lod.indexCount = static_cast<std::int16_t>(lod.indices.size());
  if (withUvs) placeUvs(in, uvsPlace, lod, corners);

  in.enter(Block::TextureIndices);
  in.open();
  while (!in.atClose()) {
    const Place at = in.place();
    const std::uint32_t t = in.u32();
    // The count runs on past four while only four values are kept. Five entries give a
    // textureCount of 5, so textureCount must not be used unchecked as a bound for textures.
    if (lod.textureCount < 4) {
      lod.textures[lod.textureCount] = t;
    } else if (t != MISSING_TEXTURE) {
      in.failAt(at, "a fifth texture or more must be 4294967295: the model holds four");
    }
    // Stops before the increment would wrap the count to zero and the first slots would be written
    // again.
    if (lod.textureCount == UINT32_MAX) in.failAt(at, "more textures than the model holds");
    ++lod.textureCount;
  }
  in.close();
  in.close();
  in.enter(Block::RenderStyleIndex);
  lod.renderStyle = in.u32();
  in.close();
  in.enter(Block::RenderPriority);
  // whole has already held the value to 0 to 255, so the cast drops nothing.
  lod.renderPriority = static_cast<std::uint8_t>(in.whole(0, UINT8_MAX));
  in.close();
  in.close();
}

}  // namespace korvex
