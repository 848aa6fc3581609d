// The mesh section reader: mesh records, LOD headers, vertex layouts by mesh
// type, index lists, bone data, skin weight blocks, the console line, the
// dumps and the stops on malformed or hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ltb/byte_reader.h"
#include "ltb/mesh.h"
#include "model/model.h"
#include "platform/console.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"

namespace korvex {
namespace {

using test::ByteWriter;
using test::TLod;
using test::TMesh;
using test::TModel;
using test::TVertex;
using test::TWeightBlock;

// Drives the mesh section reader over byte sections that a builder writes from model descriptions,
// then checks the model, the console text, the dump files and the position where reading ended.
// Most tests describe a LOD and go through readSection, which serialises it, while the
// damaged-input tests cut or alter the bytes first and call readBytes directly. Both paths meet in
// readBytes, which turns a Stop into a status, so a failed read can be inspected like a finished
// one. NO_STOP is the status of a read that came back without a Stop.
constexpr int NO_STOP = -1;
// A mesh record named Body with one LOD takes 22 bytes before its LOD.
// Bytes after the section, standing for the next one.
constexpr std::size_t SENTINEL = 4;

// What one read left behind. After a stop the model holds whatever was filled in before it, so
// tests assert the status before they index into meshes. The sectionSize field is set by
// readSection alone and stays 0 when a test calls readBytes itself.
struct ReadResult {
  Model model;
  std::string console;
  int status = NO_STOP;
  std::size_t consumed = 0;  // bytes of the section the reader consumed
  std::size_t sectionSize = 0;
};

// Reads the mesh section of m (followed by a sentinel) as the reader would.
ReadResult readBytes(const std::vector<std::uint8_t>& bytes, std::uint32_t meshCount, Options options,
                     const std::string& inputPath = "in.ltb") {
  // The result, the console and the byte reader are built outside the try block, so the captured
  // text and the position remain available after a stop. Only Stop is caught here; an exception of
  // another type leaves the helper and fails the test.
  ReadResult r;
  r.model.meshCount = meshCount;
  r.model.inputPath = inputPath;
  Console console(Console::Mode::Capture);
  ByteReader in(bytes.data(), bytes.size());
  try {
    readMeshSection(in, r.model, options, RunContext(), console);
  } catch (const Stop& stop) {
    r.status = stop.status();
  }
  r.console = console.captured();
  // Taken after the catch, so for a stopped read this is the position at which the stop was
  // raised.
  r.consumed = in.position();
  return r;
}

// Serialises m and reads it back under the same profile. The profile argument overwrites the one
// in options, because writer and reader have to agree on the layout. A test can set m.meshCount to
// announce a number of meshes other than the number written.
ReadResult readSection(const TModel& m, std::uint16_t profile, Options options = {},
                       const std::string& inputPath = "in.ltb") {
  ByteWriter w;
  test::writeMeshSection(w, m, profile);
  // Measured before the sentinel is added. A reader that takes a few bytes too many then finds
  // them and reports consumed above sectionSize, instead of stopping at the end of the data and
  // hiding by how much it overran.
  std::size_t sectionSize = w.size();
  w.zeros(SENTINEL);
  options.profile = profile;
  ReadResult r = readBytes(w.bytes, m.meshCount.value_or(static_cast<std::uint32_t>(m.meshes.size())), options,
                           inputPath);
  r.sectionSize = sectionSize;
  return r;
}

// Wraps one LOD in a model with a single mesh. The name's length shifts every later offset: Body
// gives the 22 bytes that the size checks count on, and a name of five characters gives 23.
TModel oneLod(const TLod& lod, const std::string& name = "Body") {
  TModel m;
  TMesh mesh;
  mesh.name = name;
  mesh.lods = {lod};
  m.meshes = {mesh};
  return m;
}

// ---------------------------------------------------------------------------
// Mesh types and vertex layouts

struct LayoutCase {
  // Here f and s are the two type numbers written to the LOD, while type is the one the reader
  // must settle on from them, the profile and lodKind. For example, f 4 with s 1 gives type 4
  // under P_CARMS but type 1 under P_ROE.
  std::uint32_t f, s;
  std::uint16_t profile;
  std::uint32_t lodKind;
  std::uint32_t type;
  // Position and normal take 24 bytes. Weights add 12, coordinates 8 and the extra value 4, so 24
  // + 12 + 8 = 44 for a record with weights and coordinates, and 24 + 12 + 4 = 40 for one with
  // weights and the extra value.
  std::size_t recordBytes;  // bytes of one vertex record
  bool weights, uvs, extra, postData;
};

// GoogleTest would otherwise print the record as raw bytes, padding included.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << "F " << c.f << " S " << c.s << " profile " << c.profile << " lodKind " << c.lodKind;
}

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

// Runs once per row of the table. Each part of the LOD gets values of its own, so a part read at
// the wrong offset or under the wrong layout shows up as a wrong number and not merely as a wrong
// size.
TEST_P(LayoutTable, ReadsEveryPartOfTheLayoutAndEndsAtTheLod) {
  const LayoutCase& c = GetParam();
  TLod lod = test::simpleLod(c.s, 3, 1);
  lod.typeF = c.f;
  lod.lodKind = c.lodKind;
  // The first weights become 0.25, 0.5 and 0.75. None of the triples is all zero, since the reader
  // replaces such a triple with the one before it and that would blur what this test checks.
  for (std::size_t i = 0; i < 3; ++i) {
    lod.vertices[i].weights[0] = 0.25f * static_cast<float>(i + 1);
    lod.vertices[i].weights[1] = 0.125f;
    lod.vertices[i].normal[0] = static_cast<float>(i) - 1.0f;
    lod.vertices[i].extra = {99.0f};
  }
  // The block and the trailer matter to rows with postData, and the two single-bone bytes to the
  // others. Setting both lets one LOD serve every row, and the bones differ (4 and 2 against 6) so
  // that the wrong source is noticed.
  TWeightBlock block;
  block.start = 0;
  block.count = 3;
  block.bones[0] = 4;
  block.bones[1] = 2;
  lod.blocks = {block};
  lod.trailer = "xyz";
  lod.boneByte0 = 8;
  lod.bone = 6;

  // Extra header bytes that depend on lodKind: 20 for kind 4, 18 for kind 5 and none for the other
  // kinds in the table.
  std::size_t tail = c.lodKind == 4 ? 20 : c.lodKind == 5 ? 18 : 0;
  // With postData: a 4-byte block count, one 12-byte block, a length byte and the 3 trailer
  // characters, 20 in all. Without it, 2 bytes hold the LOD's single bone.
  std::size_t boneData = c.postData ? 4 + 12 + 1 + 3 : 2;
  // For the first row this is 22 + 41 + 8 + 0 + 3 * 32 + 6 + 2 = 175 bytes.
  std::size_t expected = 22 + 41 + 8 + tail + 3 * c.recordBytes + 3 * 2 + boneData;

  ReadResult r = readSection(oneLod(lod), c.profile);
  ASSERT_EQ(r.status, NO_STOP);
  // The size is worked out by hand and compared with the builder before the reader, so a mistake
  // that builder and reader share cannot pass, and a failure tells which of the two is off.
  EXPECT_EQ(r.sectionSize, expected) << "builder layout";
  EXPECT_EQ(r.consumed, expected);
  EXPECT_EQ(r.model.meshType, c.type);
  ASSERT_EQ(r.model.meshes.size(), 1u);
  const MeshLod& got = r.model.meshes[0].lods.at(0);
  ASSERT_EQ(got.vertices.size(), 3u);
  // Coordinates are held per vertex, and only where the records carry them.
  ASSERT_EQ(got.uvs.size(), c.uvs ? 3u : 0u);
  for (std::size_t i = 0; i < 3; ++i) {
    const Vertex& v = got.vertices[i];
    float f = static_cast<float>(i);
    EXPECT_EQ(v.position[0], f);
    EXPECT_EQ(v.position[2], 3 * f);
    EXPECT_EQ(v.normal[0], f - 1.0f);
    EXPECT_EQ(v.normal[2], 1.0f);
    // Layouts without weights must leave zeros here, although the test vertices were given
    // weights.
    EXPECT_EQ(v.weights[0], c.weights ? 0.25f * (f + 1) : 0.0f);
    EXPECT_EQ(v.weights[1], c.weights ? 0.125f : 0.0f);
    if (c.uvs) {
      EXPECT_EQ(got.uvs[i].u, f / 10.0f);
      EXPECT_EQ(got.uvs[i].v, 1.0f - f / 10.0f);
    }
    // Bones come from the weight block when there is one. Its two unset slots hold 255, which
    // reads as bone 0 with the slot's bit set in emptySlots, hence 0b1100.
    if (c.postData) {
      EXPECT_EQ(v.boneIndices[0], 4.0f);
      EXPECT_EQ(v.boneIndices[1], 2.0f);
    } else {
      EXPECT_EQ(v.boneIndices[0], 6.0f);
      EXPECT_EQ(v.boneIndices[1], 0.0f);
    }
    EXPECT_EQ(v.boneIndices[2], 0.0f);
    EXPECT_EQ(v.boneIndices[3], 0.0f);
    EXPECT_EQ(v.emptySlots, c.postData ? 0b1100 : 0b1110);  // a LOD of one bone fills slot 0 alone
  }
  EXPECT_EQ(got.indices, (std::vector<std::uint16_t>{0, 1, 2}));
}

// The rows pair the same type numbers under different profiles and kinds. With f 1 and s 1,
// postData appears only for P_CARMS with lodKind 5; changing either the profile or the kind, as
// the two rows after it do, takes it away.
INSTANTIATE_TEST_SUITE_P(
    MeshTypes, LayoutTable,
    ::testing::Values(
        // f, s, profile, lodKind, type, record, weights, uvs, extra, post
        LayoutCase{1, 1, test::P_ROE, 0, 1, 32, false, true, false, false},
        LayoutCase{3, 9, test::P_ROE, 0, 5, 40, true, false, true, true},
        LayoutCase{3, 1, test::P_CARMS, 0, 5, 40, true, false, true, true},
        LayoutCase{4, 1, test::P_CARMS, 0, 4, 44, true, true, false, true},
        LayoutCase{4, 1, test::P_ROE, 0, 1, 32, false, true, false, false},
        LayoutCase{4, 2, test::P_TRON, 0, 2, 44, true, true, false, true},
        LayoutCase{2, 2, test::P_ROE, 0, 2, 36, true, false, false, true},
        LayoutCase{0, 3, test::P_TRON, 4, 3, 44, true, true, false, true},
        LayoutCase{0, 4, test::P_ROE, 6, 4, 44, true, true, false, true},
        LayoutCase{1, 1, test::P_CARMS, 5, 1, 32, false, true, false, true},
        LayoutCase{1, 1, test::P_CARMS, 4, 1, 32, false, true, false, false},
        LayoutCase{1, 1, test::P_ROE, 5, 1, 32, false, true, false, false},
        LayoutCase{0, 0, test::P_ROE, 0, 0, 32, false, true, false, false},
        LayoutCase{5, 7, test::P_ROE, 0, 7, 32, false, true, false, false},
        LayoutCase{7, 1, test::P_CARMS | test::P_VIEW, 4, 7, 32, false, true, false, false}));

// An all-zero weight triple takes the weights of the vertex before it. The chain uses stored
// values, not file values: vertex 2 takes 0.5 from vertex 1, and vertex 3 takes it from vertex 2.
TEST(LodGeometry, ZeroWeightRecordsRepeatTheWeightsBefore) {
  TLod lod = test::simpleLod(4, 6, 2);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Negative zero in vertex 3 has to count as zero, so the test must be by value and not by bit
  // pattern. The signbit check below shows that the repeated 0.5 replaced it.
  float records[6][3] = {{0, 0, 0}, {0.5f, 0.5f, 0}, {0, 0, 0}, {-0.0f, 0, 0}, {nan, 0, 0}, {0, 0, 0}};
  for (std::size_t i = 0; i < 6; ++i) std::copy(records[i], records[i] + 3, lod.vertices[i].weights);
  ReadResult r = readSection(oneLod(lod), test::P_ROE);
  ASSERT_EQ(r.status, NO_STOP);
  const auto& v = r.model.meshes[0].lods[0].vertices;
  EXPECT_EQ(v[0].weights[0], 0.0f);  // nothing before vertex 0
  for (std::size_t i : {1u, 2u, 3u}) {
    EXPECT_EQ(v[i].weights[0], 0.5f) << i;
    EXPECT_EQ(v[i].weights[1], 0.5f) << i;
    EXPECT_FALSE(std::signbit(v[i].weights[0])) << i;
  }
  EXPECT_TRUE(std::isnan(v[4].weights[0]));  // NaN is not zero: stored as read
  EXPECT_TRUE(std::isnan(v[5].weights[0]));  // and carried forward
}

// What a LOD holds follows what its records take in the file: coordinates
// once per vertex (never once per index), indices as wide as the file's. A LOD
// of indices alone, a few vertices under many triangles, is where holding
// them otherwise shows: 16 bytes per 2-byte index before.
TEST(LodGeometry, HeldBytesFollowTheFileBytes) {
  struct Row {
    const char* what;
    std::uint32_t typeF, typeS;
    std::size_t vertices, triangles;
  };
  const Row rows[] = {
      {"indices alone", 1, 1, 3, 100000},
      {"no vertex at all", 1, 1, 0, 50000},
      {"32-byte records with coordinates", 1, 1, 30000, 10000},
      {"36-byte records without coordinates", 2, 2, 30000, 10000},
      {"40-byte records without coordinates", 3, 5, 30000, 10000},
  };
  // In the first row 300000 indices take 600000 bytes in the file. Sixteen bytes for each index
  // would come to 4800000, far over the bound of twice the section, while two bytes each stay
  // within it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TLod lod = test::simpleLod(row.typeS, row.vertices, row.triangles);
    lod.typeF = row.typeF;
    ReadResult r = readSection(oneLod(lod), test::P_ROE);
    ASSERT_EQ(r.status, NO_STOP);
    const MeshLod& got = r.model.meshes[0].lods[0];
    ASSERT_EQ(got.indices.size(), 3 * row.triangles);
    EXPECT_EQ(got.uvs.size(), test::layoutOf(lod, test::P_ROE).uvs ? row.vertices : 0u);
    // Counts capacity and not size, so spare room left by growing a vector is charged as well.
    std::size_t held = got.vertices.capacity() * sizeof(Vertex) + got.uvs.capacity() * sizeof(Uv) +
                       got.indices.capacity() * sizeof(got.indices[0]);
    EXPECT_LE(held, 2 * r.sectionSize) << held << " bytes held for " << r.sectionSize << " in the file";
  }
}

// ---------------------------------------------------------------------------
// Skin weight blocks

TEST(WeightBlocks, LaterBlocksWinAndRangesOutsideTheLodAreClipped) {
  // Eight vertices, with blocks that lie inside, overlap, or reach past either end. File order
  // decides: vertex 0 is first given bone 1 by the second block and ends on bone 3, because the
  // block from -2 to 0 comes later.
  TLod lod = test::simpleLod(4, 8, 3);
  auto block = [](std::int16_t start, std::int16_t count, std::array<std::uint8_t, 4> bones) {
    TWeightBlock b;
    b.start = start;
    b.count = count;
    std::copy(bones.begin(), bones.end(), b.bones);
    return b;
  };
  // In bones, 255 marks an unused slot, while 0 and 254 are ordinary indices. The last block ends
  // at -32768 - 1, which 16-bit arithmetic would wrap to 32767, making it seem to cover the whole
  // LOD; the range therefore needs a wider type.
  lod.blocks = {
      block(4, 3, {2, 7, 255, 255}),
      block(0, 2, {1, 1, 1, 1}),
      block(1, 1, {5, 255, 6, 255}),   // overwrites vertex 1
      block(3, 0, {9, 9, 9, 9}),       // covers nothing
      block(3, -2, {9, 9, 9, 9}),      // covers nothing
      block(-2, 3, {3, 0, 0, 255}),    // only vertex 0 lies inside
      block(7, 100, {8, 255, 255, 254}),  // only vertex 7 lies inside
      block(-32768, -1, {9, 9, 9, 9}),
  };
  // The longest trailer that its one-byte length can announce. That consumed equals sectionSize
  // shows the reader passed all 255 characters.
  lod.trailer = std::string(255, 't');
  ReadResult r = readSection(oneLod(lod), test::P_ROE);
  ASSERT_EQ(r.status, NO_STOP);
  EXPECT_EQ(r.consumed, r.sectionSize);
  // Vertex 7 takes {8, 255, 255, 254}: slots 1 and 2 read as 0 and set bits 1 and 2, giving
  // 0b0110, while 254 is kept. A 0 among the expected bones is therefore ambiguous by itself, and
  // emptySlots tells bone 0 from no bone.
  float expected[8][4] = {{3, 0, 0, 0}, {5, 0, 6, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
                          {2, 7, 0, 0}, {2, 7, 0, 0}, {2, 7, 0, 0}, {8, 0, 0, 254}};
  // Bit s: slot s held 255; vertices 2 and 3, which no block covers, name no bone.
  const std::uint8_t empty[8] = {0b1000, 0b1010, 0b1111, 0b1111, 0b1100, 0b1100, 0b1100, 0b0110};
  const auto& v = r.model.meshes[0].lods[0].vertices;
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t s = 0; s < 4; ++s) EXPECT_EQ(v[i].boneIndices[s], expected[i][s]) << i << " " << s;
    EXPECT_EQ(v[i].emptySlots, empty[i]) << i;
  }
}

// Overlaps of every shape: the last block covering a vertex names its bones.
TEST(WeightBlocks, OverlapsGiveEachVertexTheLastBlockCoveringIt) {
  struct Block {
    std::int16_t start, count;
    std::uint8_t bone;
  };
  struct Row {
    const char* what;
    std::vector<Block> blocks;
    std::vector<float> bone0;  // boneIndices[0] of vertices 0 to 7
  };
  // Each list follows from painting the blocks in order. In the staggered row, block 1 covers
  // vertices 0 to 3, block 2 repaints 2 to 5 and block 3 repaints 4 to 7, leaving 1 1 2 2 3 3 3 3.
  // Vertices that no block reaches stay at 0, such as 5 and 6 in the last row.
  const Row rows[] = {
      {"later block inside an earlier one", {{0, 8, 1}, {3, 2, 2}}, {1, 1, 1, 2, 2, 1, 1, 1}},
      {"earlier block inside a later one", {{3, 2, 2}, {0, 8, 1}}, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"staggered", {{0, 4, 1}, {2, 4, 2}, {4, 4, 3}}, {1, 1, 2, 2, 3, 3, 3, 3}},
      {"same range three times", {{1, 6, 1}, {1, 6, 2}, {1, 6, 3}}, {0, 3, 3, 3, 3, 3, 3, 0}},
      {"later blocks on both sides", {{0, 8, 1}, {0, 2, 2}, {6, 2, 3}, {3, 1, 4}}, {2, 2, 1, 4, 1, 1, 3, 3}},
      {"clipped later block", {{2, 3, 1}, {-5, 9, 2}, {7, 40, 3}}, {2, 2, 2, 2, 1, 0, 0, 3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TLod lod = test::simpleLod(4, 8, 3);
    for (const Block& b : row.blocks) {
      TWeightBlock block;
      block.start = b.start;
      block.count = b.count;
      block.bones[0] = b.bone;
      lod.blocks.push_back(block);
    }
    ReadResult r = readSection(oneLod(lod), test::P_ROE);
    ASSERT_EQ(r.status, NO_STOP);
    const auto& v = r.model.meshes[0].lods[0].vertices;
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(v[i].boneIndices[0], row.bone0[i]) << "vertex " << i;
  }
}

// This layout carries weight blocks but the LOD lists none. The LOD must not fall back to a single
// bone: all four slots stay at 0 and are marked empty.
TEST(WeightBlocks, NoBlocksLeavesEveryVertexOnNoBone) {
  TLod lod = test::simpleLod(2, 4, 2);
  lod.typeF = 4;
  lod.trailer = "";
  ReadResult r = readSection(oneLod(lod), test::P_ROE);
  ASSERT_EQ(r.status, NO_STOP);
  EXPECT_EQ(r.consumed, r.sectionSize);
  for (const Vertex& v : r.model.meshes[0].lods[0].vertices) {
    for (float b : v.boneIndices) EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(v.emptySlots, 0b1111);
  }
}

// ---------------------------------------------------------------------------
// Mesh records and LOD headers

TEST(MeshSection, ReadsMeshRecordsAndLodHeaders) {
  TModel m;
  TMesh body;
  body.name = "Body";
  // The fields called skipped and dropped get conspicuous values, so if the reader took one of
  // them for a neighbouring field, the checks on that neighbour would fail.
  body.skipped = 0xBEEF;
  body.distances = {0.0f, 25.5f};
  body.dropped[0] = 0xFFFFFFFF;
  body.dropped[1] = 7;
  TLod first = test::simpleLod(1, 3, 1);
  first.textureCount = 3;
  first.textures[0] = 11;
  first.textures[1] = 12;
  first.textures[2] = 13;
  // A fourth texture is set although textureCount is 3. The header has four slots whatever the
  // count says, and the reader is expected to keep the last one too.
  first.textures[3] = 14;
  first.renderStyle = 0x80000001u;
  first.renderPriority = 200;
  first.dropped = 0xDEADBEEF;
  TLod second = test::simpleLod(1, 4, 2);
  body.lods = {first, second};
  TMesh inherits;  // an empty name takes the name before
  inherits.lods = {test::simpleLod(1, 3, 1)};
  TMesh empty;
  empty.name = "Empty";
  m.meshes = {body, inherits, empty};

  ReadResult r = readSection(m, test::P_ROE);
  ASSERT_EQ(r.status, NO_STOP);
  EXPECT_EQ(r.consumed, r.sectionSize);
  ASSERT_EQ(r.model.meshes.size(), 3u);
  const Mesh& b = r.model.meshes[0];
  EXPECT_EQ(b.name, "Body");
  EXPECT_EQ(b.lodCount, 2);
  EXPECT_EQ(b.lodDistances, (std::vector<float>{0.0f, 25.5f}));
  ASSERT_EQ(b.lods.size(), 2u);
  EXPECT_EQ(b.lods[0].textureCount, 3u);
  EXPECT_EQ(b.lods[0].textures[3], 14u);
  EXPECT_EQ(b.lods[0].renderStyle, 0x80000001u);
  EXPECT_EQ(b.lods[0].renderPriority, 200);
  EXPECT_EQ(b.lods[0].vertexCount, 3);
  EXPECT_EQ(b.lods[0].indexCount, 3);
  EXPECT_EQ(b.lods[1].vertices.size(), 4u);
  EXPECT_EQ(b.lods[1].indices, (std::vector<std::uint16_t>{0, 1, 2, 1, 2, 3}));
  EXPECT_EQ(r.model.meshes[1].name, "Body");
  // Held once: a long name repeated by many small mesh records costs its bytes once.
  EXPECT_EQ(r.model.meshes[1].name.str().data(), b.name.str().data());
  EXPECT_EQ(r.model.meshes[1].lods.size(), 1u);
  EXPECT_EQ(r.model.meshes[2].name, "Empty");
  EXPECT_EQ(r.model.meshes[2].lodCount, 0);
  EXPECT_TRUE(r.model.meshes[2].lods.empty());
  EXPECT_TRUE(r.model.meshes[2].lodDistances.empty());
}

TEST(MeshSection, FirstMeshWithoutNameIsUnnamedAndNoMeshesReadsNothing) {
  TModel m = oneLod(test::simpleLod(1, 3, 1), "");
  ReadResult r = readSection(m, test::P_ROE);
  ASSERT_EQ(r.status, NO_STOP);
  EXPECT_EQ(r.model.meshes.at(0).name, "");

  // Only the sentinel bytes follow here, so a consumed count of 0 shows that a mesh count of 0
  // reads nothing at all.
  TModel none;
  r = readSection(none, test::P_ROE);
  EXPECT_EQ(r.status, NO_STOP);
  EXPECT_EQ(r.consumed, 0u);
  EXPECT_TRUE(r.model.meshes.empty());
}

TEST(MeshSection, KeepsEveryVertexOfALodBeyondSixteenBits) {
  // 23334 triangles give 70002 indices, the smallest multiple of three that is not below 70000
  // vertices; with fewer, the count check would stop the read.
  TLod lod = test::simpleLod(1, 70000, 23334);
  ReadResult r = readSection(oneLod(lod), test::P_ROE);
  ASSERT_EQ(r.status, NO_STOP);
  const MeshLod& got = r.model.meshes[0].lods[0];
  EXPECT_EQ(got.vertices.size(), 70000u);
  // The vertexCount and indexCount fields keep the low 16 bits, 4464 and 4466 here, while the
  // vectors hold everything. Code that needs the real number has to use the vector sizes.
  EXPECT_EQ(got.vertexCount, 70000 - 65536);
  EXPECT_EQ(got.indices.size(), 70002u);
  EXPECT_EQ(got.indexCount, 70002 - 65536);
  EXPECT_EQ(got.vertices[69999].position[0], 69999.0f);
  ASSERT_EQ(got.uvs.size(), 70000u);
  EXPECT_EQ(got.uvs[69999].u, 6999.9f);
}

// One set of header counts and the status it must end in. The indices, three per triangle, may not
// be fewer than the vertices, and a LOD may name at most 256 textures.
struct CountCase {
  std::uint32_t vertices, triangles, textures;
  int status;
};

class CountCheck : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountCheck, StopsBeforeTheDumpOnImpossibleCounts) {
  const CountCase& c = GetParam();
  test::TempDir dir;
  TLod lod = test::simpleLod(1, c.vertices, c.triangles);
  lod.textureCount = c.textures;
  Options options;
  // Debug is switched on so that the empty directory checked below means something: without it no
  // dump would be written in any case.
  options.debug = true;
  ReadResult r = readSection(oneLod(lod), test::P_ROE, options, dir.file("m.ltb"));
  EXPECT_EQ(r.status, c.status);
  if (c.status == EXIT_INVALID_NUMBER) {
    EXPECT_EQ(r.consumed, 22u + 41);  // stopped right after the LOD header
    EXPECT_TRUE(dir.list().empty());     // before the dump opened
    EXPECT_EQ(r.console, "");
  }
}

// Five vertices against 3 indices stops, three against 3 passes, and so does a LOD with neither.
// Texture counts of 256 and 257 sit on either side of the limit.
INSTANTIATE_TEST_SUITE_P(Counts, CountCheck,
                         ::testing::Values(CountCase{5, 1, 1, EXIT_INVALID_NUMBER}, CountCase{3, 1, 1, NO_STOP},
                                           CountCase{0, 0, 0, NO_STOP}, CountCase{3, 1, 256, NO_STOP},
                                           CountCase{3, 1, 257, EXIT_INVALID_NUMBER},
                                           CountCase{3, 1, 0xFFFFFFFF, EXIT_INVALID_NUMBER}));

TEST(MeshSection, IndexCountWrapsInThirtyTwoBits) {
  // 3 x 0x55555556 wraps to 2, below the vertex count of 3.
  TLod lod = test::simpleLod(1, 3, 1);
  // Overrides the written count alone and leaves the index list as it is. Multiplied in 64 bits,
  // the count would be 4294967298, pass the check and run on towards the end of the file, giving
  // another status.
  lod.triangleCount = 0x55555556u;
  ReadResult r = readSection(oneLod(lod), test::P_ROE);
  EXPECT_EQ(r.status, EXIT_INVALID_NUMBER);
}

// ---------------------------------------------------------------------------
// Console line and dumps

TEST(MeshSection, PrintsOneConsoleLinePerLod) {
  TModel m;
  TMesh mesh;
  // The length of 8 is passed explicitly so that the string keeps its embedded NUL. The console
  // line shows the name only up to it, as Gun.
  mesh.name = std::string("Gun\0tail", 8);
  TLod first = test::simpleLod(1, 3, 1);
  first.typeF = 3;
  TLod second = test::simpleLod(0xFFFFFFFEu, 3, 1);
  second.typeF = 0xFFFFFFFFu;
  mesh.lods = {first, second};
  m.meshes = {mesh};
  ReadResult r = readSection(m, test::P_ROE);
  ASSERT_EQ(r.status, NO_STOP);
  // The first number is typeF as written, the second the type the reader settled on: the first LOD
  // has typeS 1 but prints 5. Both print as signed, so 0xFFFFFFFF shows as -1 and 0xFFFFFFFE as
  // -2.
  EXPECT_EQ(r.console, "Gun \t sub1:\t3 5 \nGun \t sub2:\t-1 -2 \n");
  // The model has one meshType for all its LODs, and after the read it holds that of the last one.
  EXPECT_EQ(r.model.meshType, 0xFFFFFFFEu);
}

TEST(MeshSection, DebugDumpsEveryLodAndItsWeightBlocks) {
  test::TempDir dir;
  TLod lod;
  lod.typeF = 3;
  lod.typeS = 2;
  lod.lodKind = 5;
  TVertex a;
  a.position[0] = 1;
  a.position[1] = 2;
  a.position[2] = 3;
  a.weights[0] = 0.5f;
  a.weights[1] = 0.5f;
  a.extra = {7.0f};
  TVertex b = a;
  b.position[0] = -1.5f;
  // An all-zero triple, so the dump must show vertex 1 with the 0.5 weights repeated from vertex
  // 0: it prints what the reader holds, not the bytes in the file.
  b.weights[0] = 0;
  b.weights[1] = 0;
  b.extra = {0.25f};
  lod.vertices = {a, b};
  lod.indices = {0, 1, 1};
  TWeightBlock first;
  first.start = -1;
  first.count = 2;
  first.bones[0] = 2;
  first.bones[1] = 7;
  first.indexValue = 6;
  TWeightBlock second;
  second.start = 1;
  second.count = 1;
  second.bones[0] = 3;
  second.indexValue = 4000000000u;
  lod.blocks = {first, second};
  Options options;
  options.debug = true;
  ReadResult r = readSection(oneLod(lod, "a/b:c"), test::P_ROE, options, dir.file("m.ltb"));
  ASSERT_EQ(r.status, NO_STOP);
  // The slash and the colon in the mesh name become underscores in the file names, while the first
  // line of the dump keeps the name as it is.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"m.ltb_a_b_c_LOD1.txt", "m.ltb_a_b_c_Weights[1].txt"}));
  // The position is 64 because the name has five characters: 23 bytes of mesh record plus the
  // 41-byte LOD header. The two MeshType lines give typeF and then the settled type, which is 5
  // despite a typeS of 2.
  EXPECT_EQ(test::readFile(dir.file("m.ltb_a_b_c_LOD1.txt")),
            "a/b:c\n"
            "VertexCount: 2\n"
            "IndexCount: 3\n"
            "POS in FILE: 64\n"
            "MeshType: 3\n"
            "MeshType: 5\n"
            "IncludeWeights: 1\n"
            "IncludeUVs: 0\n"
            "SkipDataSize: 4\n"
            "IncludePostData: 1\n"
            "\n"
            "====== VERTICES =====\n"
            "0:\t\t1.00000\t2.00000\t3.00000\n"
            "WEIGHT \t0.500000\t0.500000\t0.00000\n"
            "NORM \t\t0.00000\t0.00000\t1.00000\n"
            "EXTRA 0\t\t7.00000\n"
            "\n"
            "1:\t\t-1.50000\t2.00000\t3.00000\n"
            "WEIGHT \t0.500000\t0.500000\t0.00000\n"
            "NORM \t\t0.00000\t0.00000\t1.00000\n"
            "EXTRA 0\t\t0.250000\n"
            "\n"
            "\n"
            "Indices: \n"
            "0\t\t0\n"
            "1\t\t1\n"
            "2\t\t1\n");
  // Blocks are dumped as stored: the start of -1 is not clipped and unused slots still show 255.
  // The first number after Indices is 0 for the first block and 6, that block's value, for the
  // second.
  EXPECT_EQ(test::readFile(dir.file("m.ltb_a_b_c_Weights[1].txt")),
            "Start: -1\t#: 2\tIndices: 0\t6\n"
            "2\t7\t255\t255\n"
            "\n"
            "Start: 1\t#: 1\tIndices: 6\t4000000000\n"
            "3\t255\t255\t255\n"
            "\n");
}

// A file that ends 2 bytes into a weight triple: the dump shows those two
// bytes as the low half of w0 and zeros for the rest, never bytes left in
// memory (on vertex 0 the stack, on a later vertex the weights before it).
TEST(LodGeometry, WeightTripleCutShortDumpsTheBytesThereAndZeros) {
  // With only bytes 34 12 present the value is 0x00001234, or 4660 times 2^-149, which prints as
  // 6.53005e-42. In the second case, leftovers of vertex 0's 0.5 (upper bytes 00 3F) would
  // complete it to 0.500278, so stale memory would be visible.
  const std::uint32_t bits = 0x3F001234u;  // 0.500278: bytes 34 12 00 3f in the file
  const std::uint8_t w0[4] = {0x34, 0x12, 0x00, 0x3F};
  for (std::size_t cutVertex : {0u, 1u}) {
    SCOPED_TRACE("cut in vertex " + std::to_string(cutVertex));
    test::TempDir dir;
    TLod lod = test::simpleLod(4, 2, 1);
    lod.vertices[0].weights[0] = 0.5f;
    for (TVertex& v : lod.vertices) v.weights[1] = v.weights[2] = 0.25f;
    std::memcpy(&lod.vertices[cutVertex].weights[0], &bits, 4);
    ByteWriter w;
    test::writeMeshSection(w, oneLod(lod), test::P_ROE);
    // Finds the marker by its bytes and not by an offset, then keeps two of its four bytes. The
    // odd low half is what tells it from the plain 0.5 of vertex 0.
    auto at = std::search(w.bytes.begin(), w.bytes.end(), w0, w0 + 4);
    ASSERT_NE(at, w.bytes.end());
    std::vector<std::uint8_t> cut(w.bytes.begin(), at + 2);

    Options options;
    options.debug = true;
    ReadResult r = readBytes(cut, 1, options, dir.file("m.ltb"));
    EXPECT_EQ(r.status, EXIT_END_OF_FILE);
    std::string dump = test::readFile(dir.file("m.ltb_Body_LOD1.txt"));
    const std::string position = cutVertex == 0 ? "0:\t\t0.00000\t0.00000\t0.00000\n" : "1:\t\t1.00000\t2.00000\t3.00000\n";
    const std::string tail = position + "WEIGHT \t6.53005e-42\t0.00000\t0.00000\n";
    ASSERT_GE(dump.size(), tail.size());
    // Only the end of the dump is compared: what was written before the stop must be in the file,
    // and nothing may follow the cut triple.
    EXPECT_EQ(dump.substr(dump.size() - tail.size()), tail);
  }
}

TEST(MeshSection, WritesNoDumpWithoutDebug) {
  test::TempDir dir;
  ReadResult r = readSection(oneLod(test::simpleLod(4, 3, 1)), test::P_ROE, Options{}, dir.file("m.ltb"));
  ASSERT_EQ(r.status, NO_STOP);
  EXPECT_TRUE(dir.list().empty());
}

// ---------------------------------------------------------------------------
// Short and hostile files

TModel smallModel() {
  TModel m;
  TMesh body;
  body.name = "Body";
  TLod skinned = test::simpleLod(4, 3, 2);
  TWeightBlock block;
  block.count = 3;
  block.bones[0] = 1;
  skinned.blocks = {block};
  skinned.trailer = "ab";
  TLod tail = test::simpleLod(3, 3, 1);
  tail.lodKind = 4;
  body.lods = {skinned, tail};
  TMesh gun;
  gun.name = "Gun";
  gun.lods = {test::simpleLod(1, 3, 1)};
  m.meshes = {body, gun};
  return m;
}

TEST(MeshSection, EveryCutOfTheFileStopsAtTheEndOfFile) {
  ByteWriter w;
  test::writeMeshSection(w, smallModel(), test::P_ROE);
  // Tries each length from no bytes to one short of the whole section. The full length is left out
  // because it is not a cut.
  for (std::size_t n = 0; n < w.size(); ++n) {
    std::vector<std::uint8_t> cut(w.bytes.begin(), w.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    Model model;
    model.meshCount = 2;
    Console console(Console::Mode::Silent);
    ByteReader in(cut.data(), cut.size());
    int status = NO_STOP;
    try {
      readMeshSection(in, model, Options{}, RunContext(), console);
      // If the reader returns normally from a shortened section, this read must meet the end
      // instead. Should it succeed, status stays NO_STOP and the assertion fails.
      in.u32();  // the next section's first read
    } catch (const Stop& stop) {
      status = stop.status();
    }
    // A cut inside a triangle count leaves a short count, which the index
    // count check meets before the next read.
    ASSERT_TRUE(status == EXIT_END_OF_FILE || status == EXIT_INVALID_NUMBER) << "cut at " << n << ": " << status;
  }
}

// Each byte set to 0 and to 0xFF, and moved one up and one down (wrapping):
// a count, an index or a type one off is what a damaged file holds most often.
// Every change reads through or stops, never past the bytes.
TEST(MeshSection, EveryByteChangedEndsCleanly) {
  ByteWriter w;
  test::writeMeshSection(w, smallModel(), test::P_ROE);
  for (std::size_t n = 0; n < w.size(); ++n) {
    const std::uint8_t was = w.bytes[n];
    const std::uint8_t values[] = {0, 0xFF, static_cast<std::uint8_t>(was + 1), static_cast<std::uint8_t>(was - 1)};
    for (std::uint8_t value : values) {
      // Writing back the same value would only read the undamaged section again.
      if (value == was) continue;
      // A fresh copy for each value, so exactly one byte differs from the good section at a time.
      std::vector<std::uint8_t> bytes = w.bytes;
      bytes[n] = value;
      ReadResult r = readBytes(bytes, 2, Options{});
      EXPECT_TRUE(r.status == NO_STOP || r.status == EXIT_END_OF_FILE || r.status == EXIT_INVALID_NUMBER)
          << "byte " << n << " = " << int{value} << " (was " << int{was} << "): status " << r.status;
      EXPECT_LE(r.consumed, bytes.size()) << "byte " << n << " = " << int{value};
    }
  }
}

// An empty optional leaves that count to match the data, so each row distorts only what it names.
// The vertex count row also raises the triangles: 3 * 1400000000 is 4200000000, which still fits
// in 32 bits and is not below 4000000000, so the index check lets the huge vertex count through.
struct HostileCase {
  const char* what;
  std::uint32_t meshCount;
  std::optional<std::uint16_t> lodCount;
  std::optional<std::uint32_t> vertexCount, triangleCount, blockCount;
  std::size_t keep;  // bytes of the section kept (0: all)
};

class Hostile : public ::testing::TestWithParam<HostileCase> {};

// Counts in the header promise far more than the bytes hold. The reader must meet the end of the
// data by reading, so its memory and time follow the bytes present and not the numbers announced.
TEST_P(Hostile, RunsIntoTheEndOfFileWithoutAllocatingFromCounts) {
  const HostileCase& c = GetParam();
  TModel m;
  TMesh mesh;
  mesh.name = "Body";
  TLod lod = test::simpleLod(4, 3, 1);
  lod.vertexCount = c.vertexCount;
  lod.triangleCount = c.triangleCount;
  lod.blockCount = c.blockCount;
  mesh.lods = {lod};
  mesh.lodCount = c.lodCount;
  m.meshes = {mesh};
  ByteWriter w;
  test::writeMeshSection(w, m, test::P_ROE);
  if (c.keep > 0) w.bytes.resize(c.keep);
  auto began = std::chrono::steady_clock::now();
  ReadResult r = readBytes(w.bytes, c.meshCount, Options{});
  auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(r.status, EXIT_END_OF_FILE) << c.what;
  // The position reaches the end even when the last read finds only part of its value, so a short
  // read uses up the bytes that are there.
  EXPECT_EQ(r.consumed, w.size()) << c.what;
  EXPECT_LT(took, std::chrono::seconds(5)) << c.what;  // a hang, not a timing target
}

// The last row keeps two of the triangle count's four bytes. They still read as 1, giving 3
// indices for 3 vertices, so the count check passes and the following read reports the end. The
// row before it cuts 50 bytes into the 44-byte records, which is 6 bytes into vertex 1.
INSTANTIATE_TEST_SUITE_P(
    Counts, Hostile,
    ::testing::Values(HostileCase{"vertex count", 1, {}, 4000000000u, 1400000000u, {}, 0},
                      HostileCase{"triangle count", 1, {}, {}, 1000000000u, {}, 0},
                      HostileCase{"LOD count", 1, std::uint16_t{65535}, {}, {}, {}, 0},
                      HostileCase{"mesh count", 4000000000u, {}, {}, {}, {}, 0},
                      HostileCase{"block count", 1, {}, {}, {}, 0xFFFFFFFFu, 0},
                      HostileCase{"cut inside the vertices", 1, {}, {}, {}, {}, 22 + 41 + 8 + 50},
                      HostileCase{"cut inside the triangle count", 1, {}, {}, {}, {}, 22 + 39}));

}  // namespace
}  // namespace korvex
