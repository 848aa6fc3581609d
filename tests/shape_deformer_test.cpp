// The shape and skeletal deformer writers on hand-made records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_options.h"
#include "lta/deformer.h"
#include "lta/shape.h"
#include "lta/memory_sink.h"
#include "model/model.h"
#include "support/stops.h"

namespace korvex {
namespace {

// Joins texts (operator+ on strings trips a false -Wrestrict in GCC 12).
std::string join(std::initializer_list<std::string_view> parts) {
  // Each part is viewed up to its first NUL and appended in order, so an empty string adds
  // nothing. That lets one expected line stand for a row that writes no entries.
  std::string s;
  for (std::string_view p : parts) s.append(p);
  return s;
}

// Sets only the z part of the normal. The expected "0.000000 0.000000 1.000000" lines therefore
// also depend on a new Vertex starting with zero in the other two parts.
Vertex vertexAt(float x, float y, float z) {
  Vertex v;
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  v.normal[2] = 1.0f;
  return v;
}

// Gives every LOD the same content, so a test that asks for LOD k checks the naming and not a
// different geometry. The count is narrowed to 16 signed bits for lodCount, so keep it below
// 32768.
Mesh meshWithLods(const std::string& name, std::size_t count, const MeshLod& lod) {
  Mesh mesh;
  mesh.name = name;
  mesh.lods.assign(count, lod);
  mesh.lodDistances.assign(count, 0.0f);
  mesh.lodCount = static_cast<std::int16_t>(count);
  return mesh;
}

// Passes k on unchecked. A k past the last LOD has to reach writeShape, because NamesShapesByLod
// expects the stop to come from there.
std::string shapeText(const Mesh& mesh, std::size_t k, std::uint16_t profile = GAME_ROE) {
  Options options;
  options.profile = profile;
  MemorySink sink;
  writeShape(sink, mesh, k, options);
  return sink.text();
}

// Three corners share two vertices, since index 1 appears twice. Coordinates are held per vertex
// but written per corner, so the second pair (1, 0) is expected on two lines.
MeshLod twoVertexLod() {
  MeshLod lod;
  lod.vertices = {vertexAt(1, 2, 3), vertexAt(-0.5f, 0, 250.5f)};
  lod.indices = {0, 1, 1};
  lod.uvs = {{0.25f, 0.75f}, {1.0f, 0.0f}};
  lod.vertexCount = 2;
  lod.indexCount = 3;
  lod.textureCount = 1;
  lod.textures[0] = 5;
  return lod;
}

// The two blocks differ in spacing: a vertex line closes right after its last number, a normal
// line has a space before the parenthesis. Both tests that use twoVertexLod compare against this
// text, so a change to those vertices must be made here too.
const char* const TWO_VERTEX_GEOMETRY =
    "\t\t\t\t(vertex \n\t\t\t\t\t(\n"
    "\t\t\t\t\t\t( 1.000000 2.000000 3.000000)\n"
    "\t\t\t\t\t\t( -0.500000 0.000000 250.500000)\n"
    "\t\t\t\t\t)\n\t\t\t\t)\n\t\t\t\t(normals \n\t\t\t\t\t(\n"
    "\t\t\t\t\t\t( 0.000000 0.000000 1.000000 )\n"
    "\t\t\t\t\t\t( 0.000000 0.000000 1.000000 )\n"
    "\t\t\t\t\t)\n\t\t\t\t)\n";

// LOD 2 is named "body_1" because the suffix is one less than the LOD's index. The tex-fs list
// numbers the corners 0 1 2, while tri-fs holds the vertex indices 0 1 1; the repeated vertex is
// what tells the two lists apart.
TEST(Shape, WritesEveryFragmentOfALod) {
  Mesh mesh = meshWithLods("body", 3, twoVertexLod());
  EXPECT_EQ(shapeText(mesh, 2),
            join({"\t(shape \"body_1\" \n\t\t(geometry \n\t\t\t(mesh \"body_1\" \n", TWO_VERTEX_GEOMETRY,
                  "\t\t\t\t(uvs \n\t\t\t\t\t(\n"
                "\t\t\t\t\t\t( 0.250000 0.750000 )\n"
                "\t\t\t\t\t\t( 1.000000 0.000000 )\n"
                "\t\t\t\t\t\t( 1.000000 0.000000 )\n"
                "\t\t\t\t\t)\n\t\t\t\t)\n"
                "\t\t\t\t(tex-fs \n\t\t\t\t\t( 0 1 2 )\n"
                "\t\t\t\t)\n\t\t\t\t(tri-fs \n\t\t\t\t\t( 0 1 1 )\n"
                "\t\t\t\t)\n\t\t\t)\n\t\t)\n\t\t(texture-indices \n\t\t\t(5 )\n"
                "\t\t)\n\t\t(renderstyle-index 0 )\n\t\t(render-priority 0 )\n\t)\n"}));
}

// The view-model bit is set along with the game, so the writer must still recognise the game when
// other bits are present. The second search places tex-fs directly after the normals and shows
// that it still counts all three corners without a uvs block.
TEST(Shape, CombatArmsLeavesOutTheUvBlock) {
  Mesh mesh = meshWithLods("gun", 1, twoVertexLod());
  std::string text = shapeText(mesh, 0, GAME_CARMS | VIEW_MODEL);
  EXPECT_EQ(text.find("(uvs"), std::string::npos);
  EXPECT_NE(text.find(join({TWO_VERTEX_GEOMETRY, "\t\t\t\t(tex-fs \n\t\t\t\t\t( 0 1 2 )\n"})),
            std::string::npos);
}

TEST(Shape, NamesShapesByLod) {
  MeshLod lod;
  Mesh mesh = meshWithLods("gun", 12, lod);
  // Searching backwards from position 0 can match only at the start of the text, so a result of 0
  // means the text begins with this header. LOD 11 gives "gun_10" and covers a suffix of two
  // digits.
  for (auto [k, name] : std::vector<std::pair<std::size_t, std::string>>{{0, "gun"}, {1, "gun_0"}, {11, "gun_10"}}) {
    EXPECT_EQ(shapeText(mesh, k).rfind(join({"\t(shape \"", name, "\" \n\t\t(geometry \n\t\t\t(mesh \"", name, "\" \n"}), 0),
              0u)
        << k;
  }
  // With twelve LODs the last valid index is 11, so 12 is the first one that must stop.
  EXPECT_EQ(test::stopStatusOf([&] { shapeText(mesh, 12); }), EXIT_INVALID_NUMBER);
}

// Empty lists are not all spelled alike: tex-fs and tri-fs give "( )", texture-indices gives "()",
// and the longer blocks keep their opening and closing lines. The render style is the largest
// 32-bit value, which would print as -1 if taken as signed, and 200 would print as -56 if taken as
// a signed byte.
TEST(Shape, EmptyLodWritesEmptyLists) {
  MeshLod lod;
  lod.textureCount = 0;
  lod.renderStyle = 4294967295u;
  lod.renderPriority = 200;
  EXPECT_EQ(shapeText(meshWithLods("e", 1, lod), 0),
            "\t(shape \"e\" \n\t\t(geometry \n\t\t\t(mesh \"e\" \n\t\t\t\t(vertex \n\t\t\t\t\t(\n"
            "\t\t\t\t\t)\n\t\t\t\t)\n\t\t\t\t(normals \n\t\t\t\t\t(\n\t\t\t\t\t)\n\t\t\t\t)\n"
            "\t\t\t\t(uvs \n\t\t\t\t\t(\n\t\t\t\t\t)\n\t\t\t\t)\n"
            "\t\t\t\t(tex-fs \n\t\t\t\t\t( )\n\t\t\t\t)\n\t\t\t\t(tri-fs \n\t\t\t\t\t( )\n"
            "\t\t\t\t)\n\t\t\t)\n\t\t)\n\t\t(texture-indices \n\t\t\t()\n"
            "\t\t)\n\t\t(renderstyle-index 4294967295 )\n\t\t(render-priority 200 )\n\t)\n");
}

// Six textures are counted but only four are stored. The writer must fill the last two places with
// 4294967295 and not read beyond the array. The stored 4000000000 is above the signed 32-bit
// range, so it also checks unsigned printing.
TEST(Shape, TextureSlotsPastTheFourthAreAllOnes) {
  MeshLod lod;
  lod.textureCount = 6;
  std::uint32_t stored[4] = {1, 2, 3, 4000000000u};
  std::copy(stored, stored + 4, lod.textures);
  EXPECT_NE(shapeText(meshWithLods("t", 1, lod), 0)
                .find("(texture-indices \n\t\t\t(1 2 3 4000000000 4294967295 4294967295 )\n"),
            std::string::npos);
}

TEST(Shape, WritesTheListsNotTheSixteenBitCounts) {
  // 40,000 vertices and 36,000 triangles: both counts are negative as int16.
  MeshLod lod;
  for (int i = 0; i < 40000; ++i) lod.vertices.push_back(vertexAt(static_cast<float>(i), 0, 0));
  // The product reaches at most 107999 * 7 = 755993, which fits an int, and the remainder stays
  // below 40000, which fits the 16-bit index. The factor 7 makes the vertex index differ from the
  // corner number, so tex-fs and tri-fs cannot be mistaken for each other.
  for (int i = 0; i < 108000; ++i) lod.indices.push_back(static_cast<std::uint16_t>((i * 7) % 40000));
  for (int i = 0; i < 40000; ++i) lod.uvs.push_back({static_cast<float>(i), 0.0f});
  // The stored counts become -25536 here and -23072 below. A writer that looped up to them would
  // write no lines at all.
  lod.vertexCount = static_cast<std::int16_t>(40000 - 65536);
  lod.indexCount = static_cast<std::int16_t>(108000 - 65536 * 2);
  std::string text = shapeText(meshWithLods("big", 1, lod), 0);
  auto count = [&](const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  };
  // The needle has six tabs, the depth of vertex, normal and uv lines only; the tex-fs and tri-fs
  // lists sit at five and are not counted. The sum is 188000.
  EXPECT_EQ(count("\n\t\t\t\t\t\t( "), 40000u + 40000u + 108000u);  // vertex, normal and uv lines
  // A uv line here ends in "0.000000 )" and a vertex line has no space before its parenthesis, so
  // neither can match this needle.
  EXPECT_EQ(count(" 0.000000 1.000000 )\n"), 40000u);       // normals
  EXPECT_NE(text.find("\t\t\t\t\t\t( 39999.000000 0.000000 0.000000)\n\t\t\t\t\t)\n"), std::string::npos);
  // Last corner: index (107999 * 7) % 40000 = 35993, its u is 35993.
  EXPECT_NE(text.find("( 35993.000000 0.000000 )\n\t\t\t\t\t)\n\t\t\t\t)\n\t\t\t\t(tex-fs"), std::string::npos);
  EXPECT_NE(text.find(" 107998 107999 )\n"), std::string::npos);
  EXPECT_NE(text.find(" 35986 35993 )\n"), std::string::npos);
}

// One UV line per corner; a corner naming a vertex past the coordinates held
// (past the vertex count, or in a layout without coordinates) gets zeros.
TEST(Shape, UvLinesFollowTheCornersAndNeverReadPastTheCoordinates) {
  // Corners 7 and 65535 name no vertex of the two held. Each still gets a line of its own, which
  // keeps the uv lines in step with the corner numbers in tex-fs.
  MeshLod lod;
  lod.vertices = {vertexAt(0, 0, 0), vertexAt(1, 0, 0)};
  lod.indices = {0, 7, 65535, 1};
  lod.uvs = {{0.5f, 0.5f}, {0.125f, 0.25f}};
  std::string text = shapeText(meshWithLods("u", 1, lod), 0);
  EXPECT_NE(text.find("\t\t\t\t(uvs \n\t\t\t\t\t(\n"
                      "\t\t\t\t\t\t( 0.500000 0.500000 )\n"
                      "\t\t\t\t\t\t( 0.000000 0.000000 )\n"
                      "\t\t\t\t\t\t( 0.000000 0.000000 )\n"
                      "\t\t\t\t\t\t( 0.125000 0.250000 )\n"
                      "\t\t\t\t\t)\n"),
            std::string::npos);
  // Only the coordinates are replaced by zeros; the indices out of range are written as they
  // stand.
  EXPECT_NE(text.find("(tri-fs \n\t\t\t\t\t( 0 7 65535 1 )\n"), std::string::npos);

  // With no coordinates left, the block is still written, with one zero line for each of the four
  // corners.
  lod.uvs.clear();
  text = shapeText(meshWithLods("u", 1, lod), 0);
  std::string zeros;
  for (int i = 0; i < 4; ++i) zeros += "\t\t\t\t\t\t( 0.000000 0.000000 )\n";
  EXPECT_NE(text.find("\t\t\t\t(uvs \n\t\t\t\t\t(\n" + zeros + "\t\t\t\t\t)\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Deformer

Vertex weighted(std::array<float, 3> w, std::array<float, 3> b) {
  // Bone indices are held as floats, as are the weights. The 77 in the last slot would show up in
  // the text if the writer ever went past three influences.
  Vertex v;
  std::copy(w.begin(), w.end(), v.weights);
  std::copy(b.begin(), b.end(), v.boneIndices);
  v.boneIndices[3] = 77.0f;  // the fourth slot is never written
  return v;
}

// The expected text keeps the space after each entry. Only the fallback for a vertex with no
// weights and no bones also starts with a space.
struct WeightCase {
  std::array<float, 3> w, b;
  const char* line;  // between "\t\t\t\t\t\t\t(" and ")\n"
};

TEST(Deformer, WeightLinesFollowTheThreeCases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Non-zero weights are listed by absolute value and skip bone 0; after 0.6 + 0.6 has passed 1,
  // the third is left out. If all weights are zero, the non-zero bones share fixed weights: 1 for
  // one bone, 0.5 each for two, 0.25 each for three. Indices are cut towards zero and wrapped to
  // 16 signed bits, so 3.9 gives 3 and 40000 gives -25536. Bone 0.5 counts as non-zero yet prints
  // as 0.
  const WeightCase cases[] = {
      {{1.0f, 0, 0}, {4, 0, 0}, "4 1.000000 "},
      {{0.7f, 0.3f, 0}, {2, 5, 0}, "2 0.700000 5 0.300000 "},
      {{0.5f, 0.25f, 0.25f}, {1, 2, 3}, "1 0.500000 2 0.250000 3 0.250000 "},
      {{0.6f, 0.6f, 0.2f}, {1, 2, 3}, "1 0.600000 2 0.600000 "},
      {{1.0f, 0.5f, 0.5f}, {1, 2, 3}, "1 1.000000 "},
      {{-1.0f, 0, 0}, {3, 0, 0}, "3 1.000000 "},
      {{-0.25f, -0.5f, 0.25f}, {3, 4, 5}, "3 0.250000 4 0.500000 5 0.250000 "},
      {{0.5f, 0.5f, 0}, {0, 7, 0}, "7 0.500000 "},
      {{1.0f, 0, 0}, {0, 0, 0}, ""},
      {{0.5f, 0, 0.5f}, {2, 9, 4}, "2 0.500000 4 0.500000 "},
      {{0, 0, 0}, {0, 0, 0}, " 0 1.000000 "},
      {{-0.0f, 0, -0.0f}, {0, 0, 0}, " 0 1.000000 "},
      {{0, 0, 0}, {5, 0, 0}, "5 1.000000 "},
      {{0, 0, 0}, {0, 5, 0}, "5 1.000000 "},
      {{0, 0, 0}, {0, 0, 5}, "5 1.000000 "},
      {{0, 0, 0}, {0, 6, 9}, "6 0.500000 9 0.500000 "},
      {{0, 0, 0}, {6, 0, 9}, "6 0.500000 9 0.500000 "},
      {{0, 0, 0}, {2, 6, 9}, "2 0.250000 6 0.250000 9 0.250000 "},
      {{1.0f, 0, 0}, {3.9f, 0, 0}, "3 1.000000 "},
      {{0, 0, 0}, {0.5f, 0, 0}, "0 1.000000 "},
      {{0.5f, 0, 0}, {40000.0f, 0, 0}, "-25536 0.500000 "},
      {{0.5f, 0, 0}, {-2.5f, 0, 0}, "-2 0.500000 "},
      {{nan, 0.5f, 0}, {0, 3, 0}, "3 0.500000 "},
  };
  for (const WeightCase& c : cases) {
    MemorySink sink;
    writeVertexWeights(sink, {weighted(c.w, c.b)});
    EXPECT_EQ(sink.text(), join({"\t\t\t\t\t\t\t(", c.line, ")\n"}))
        << c.w[0] << " " << c.w[1] << " " << c.w[2] << " | " << c.b[0] << " " << c.b[1] << " " << c.b[2];
  }
}

Model modelWithBones(std::size_t n) {
  Model model;
  for (std::size_t i = 0; i < n; ++i) model.bones.push_back(Bone{join({"b", std::to_string(i)})});
  return model;
}

// Three bones with the view-model bit set must list only b0 and b1. The vertices take one weighted
// line and one fallback line, and LOD 1 gives the target name "body_0", the same naming rule as
// for shapes.
TEST(Deformer, WritesTheBlockForALod) {
  MeshLod lod;
  lod.vertices = {weighted({1.0f, 0, 0}, {1, 0, 0}), weighted({0, 0, 0}, {0, 0, 0})};
  Mesh mesh = meshWithLods("body", 2, lod);
  Options options;
  options.profile = GAME_TRON | VIEW_MODEL;  // the last bone is the view-model record
  MemorySink sink;
  writeDeformer(sink, modelWithBones(3), mesh, 1, options);
  EXPECT_EQ(sink.text(),
            "\t\t\t(add-deformer \n\t\t\t\t(skel-deformer \n\t\t\t\t\t(target \"body_0\" )\n"
            "\t\t\t\t\t(influences \n\t\t\t\t\t\t( \"b0\" \"b1\" )\n\t\t\t\t\t)\n"
            "\t\t\t\t\t(weightsets \n\t\t\t\t\t\t(\n\t\t\t\t\t\t\t\n"
            "\t\t\t\t\t\t\t(1 1.000000 )\n"
            "\t\t\t\t\t\t\t( 0 1.000000 )\n"
            "\t\t\t\t\t\t\t\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n\t\t\t\t)\n\t\t\t)\n");
}

TEST(Deformer, NoBonesAndNoVerticesGiveEmptyLists) {
  Mesh mesh = meshWithLods("gun", 1, MeshLod{});
  MemorySink sink;
  writeDeformer(sink, Model{}, mesh, 0, Options{});
  EXPECT_EQ(sink.text(),
            "\t\t\t(add-deformer \n\t\t\t\t(skel-deformer \n\t\t\t\t\t(target \"gun\" )\n"
            "\t\t\t\t\t(influences \n\t\t\t\t\t\t( )\n\t\t\t\t\t)\n"
            "\t\t\t\t\t(weightsets \n\t\t\t\t\t\t(\n\t\t\t\t\t\t\t\n"
            "\t\t\t\t\t\t\t\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n\t\t\t\t)\n\t\t\t)\n");
  // The text has been compared by now, so it does not matter what the stopped call leaves in the
  // sink.
  EXPECT_EQ(test::stopStatusOf([&] { writeDeformer(sink, Model{}, mesh, 1, Options{}); }), EXIT_INVALID_NUMBER);
}

}  // namespace
}  // namespace korvex
