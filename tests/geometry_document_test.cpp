// Geometry end to end: builder-made files through the reader and the writer,
// checking the LOD groups, deformers and shapes of the document.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "app/convert_model.h"
#include "app/run_options.h"
#include "ltb/byte_reader.h"
#include "lta/memory_sink.h"
#include "platform/console.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"

namespace korvex {
namespace {

using test::TLod;
using test::TMesh;
using test::TModel;
using test::TWeightBlock;

// The views must stay valid for the length of the call. Temporaries such as fixed(...) or
// std::to_string(...) inside the braces qualify, because they live to the end of the full
// expression.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s.append(p);
  return s;
}

// Six digits after the point, so 40.5f gives "40.500000". The largest float needs 39 digits before
// the point, which with sign, point, decimals and terminator still fits in 64 bytes.
std::string fixed(float v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.6f", static_cast<double>(v));
  return b;
}

// A block covers count vertices from start on, so block(2, 2, 3, 1, 2) names the bones of vertices
// 2 and 3. Bone slot i goes with weight i of those vertices, and 255 marks a slot that puts no
// bone in the expected lines.
TWeightBlock block(std::int16_t start, std::int16_t count, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
  TWeightBlock b;
  b.start = start;
  b.count = count;
  b.bones[0] = b0;
  b.bones[1] = b1;
  b.bones[2] = b2;
  return b;
}

// Fills vertices in order from the first. Fewer triples than vertices leave the rest as they were,
// and one too many makes at() throw instead of writing past the end.
void setWeights(TLod& lod, std::initializer_list<std::array<float, 3>> weights) {
  std::size_t i = 0;
  for (const auto& w : weights) std::copy(w.begin(), w.end(), lod.vertices.at(i++).weights);
}

// A LOD of the test model with the weight line each vertex must get, by
// whether the profile is Combat Arms.
struct ExpectedLod {
  TLod lod;
  // One line per vertex, in vertex order. A trailing space belongs to the line, since the writer
  // puts one after each weight, and an empty string stands for a vertex with no weight pair at
  // all.
  std::vector<std::string> lines, carmsLines;
};

// The LODs are kept beside the mesh and not in it, so that every LOD stays paired with its
// expected lines. modelOf puts them into the mesh, so mesh.lods must be empty here or the file
// would hold them twice.
struct ExpectedMesh {
  std::string name;  // as the document names it
  TMesh mesh;
  std::vector<ExpectedLod> lods;
};

std::vector<ExpectedMesh> testMeshes() {
  // Type 4 under every profile: weights, UVs, weight blocks.
  TLod body0 = test::simpleLod(4, 4, 2);
  // Vertex 2 has no weight of its own and is expected to repeat the weights of vertex 1 with the
  // bones of its own block: 0.75 and 0.25 go to bones 3 and 1, giving "3 0.750000 1 0.250000 ".
  // Weights of zero, like the third one of vertex 1, leave no pair in the line.
  setWeights(body0, {{1, 0, 0}, {0.75f, 0.25f, 0}, {0, 0, 0}, {0.5f, 0.25f, 0.25f}});
  body0.blocks = {block(0, 2, 1, 2, 255), block(2, 2, 3, 1, 2)};
  body0.textureCount = 2;
  body0.textures[0] = 3;
  body0.textures[1] = 9;
  body0.renderStyle = 1;
  body0.renderPriority = 5;
  TLod body1 = test::simpleLod(4, 3, 1);
  std::vector<std::string> body0Lines = {"1 1.000000 ", "1 0.750000 2 0.250000 ", "3 0.750000 1 0.250000 ",
                                         "3 0.500000 1 0.250000 2 0.250000 "};
  // No weights or blocks are set for this LOD, and its vertices are expected to hang fully on bone
  // 0. The leading space is part of the text that is compared.
  std::vector<std::string> body1Lines(3, " 0 1.000000 ");

  // F = 4, S = 1: type 4 with Combat Arms, type 1 (one bone byte) otherwise.
  TLod gun = test::simpleLod(1, 3, 1);
  gun.typeF = 4;
  gun.lodKind = 5;
  setWeights(gun, {{1, 0, 0}, {0.5f, 0.5f, 0}, {0, 0, 0}});
  gun.blocks = {block(0, 3, 2, 3, 255)};
  gun.trailer = "zz";
  // Read as type 1, the LOD hangs on this single bone, so all three lines are "2 1.000000 "
  // whatever the weights above say. Read as type 4, the weights count, and vertex 2 repeats the
  // 0.5 and 0.5 of vertex 1.
  gun.bone = 2;
  std::vector<std::string> gunLines(3, "2 1.000000 ");
  std::vector<std::string> gunCarmsLines = {"2 1.000000 ", "2 0.500000 3 0.500000 ", "2 0.500000 3 0.500000 "};

  // F = 3: type 5 (extra data, no UVs) under every profile; the mesh has no
  // name of its own and takes the one before.
  TLod scope = test::simpleLod(1, 3, 2);
  scope.typeF = 3;
  scope.lodKind = 4;
  setWeights(scope, {{0, 0, 0}, {0, 0, 0}, {0.25f, 0, 0}});
  // The block starts at vertex 1, so vertex 0 lies in no block and gets the bone 0 line. The only
  // weight of vertex 2 is in the slot whose bone is 255, which leaves its line empty.
  scope.blocks = {block(1, 2, 255, 4, 5)};
  std::vector<std::string> scopeLines = {" 0 1.000000 ", "4 0.500000 5 0.500000 ", ""};

  TMesh body;
  body.name = "Body";
  body.distances = {0.0f, 40.5f};
  TMesh gunMesh;
  gunMesh.name = "Gun";
  gunMesh.distances = {2.0f};
  TMesh scopeMesh;
  scopeMesh.distances = {7.25f};
  // The order matters: the nameless scope mesh must follow Gun to take over its name. The document
  // then holds two groups, and two shapes, called "Gun".
  return {{"Body", body, {{body0, body0Lines, body0Lines}, {body1, body1Lines, body1Lines}}},
          {"Gun", gunMesh, {{gun, gunLines, gunCarmsLines}}},
          {"Gun", scopeMesh, {{scope, scopeLines, scopeLines}}}};
}

// Works on copies, so the same meshes can serve afterwards as the expectation the output is
// compared with.
TModel modelOf(const std::vector<ExpectedMesh>& meshes) {
  TModel m;
  m.endAfter = test::EndAfter::Meshes;
  m.boneCount = 1;  // one unread, default bone: the hierarchy needs a root
  for (const ExpectedMesh& e : meshes) {
    TMesh mesh = e.mesh;
    for (const ExpectedLod& l : e.lods) mesh.lods.push_back(l.lod);
    m.meshes.push_back(mesh);
  }
  return m;
}

// The first LOD keeps the plain name and numbering starts at 0 with the second: Body, Body_0,
// Body_1. Testing k for 0 first keeps the unsigned k - 1 from wrapping round.
std::string shapeName(const std::string& name, std::size_t k) {
  return k == 0 ? name : join({name, "_", std::to_string(k - 1)});
}

std::string expectedLodGroups(const std::vector<ExpectedMesh>& meshes, bool withLods) {
  std::string s;
  for (const ExpectedMesh& e : meshes) {
    std::size_t lods = withLods ? e.lods.size() : 1;
    s += join({"\t\t\t\t\t(create-lod-group \"", e.name, "\" \n\t\t\t\t\t\t(lod-dists \n\t\t\t\t\t\t\t("});
    for (std::size_t k = 0; k < lods; ++k) s += join({fixed(e.mesh.distances[k]), " "});
    s += ")\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(shapes \n\t\t\t\t\t\t\t(";
    for (std::size_t k = 0; k < lods; ++k) s += join({"\"", shapeName(e.name, k), "\" "});
    s += ")\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n";
  }
  return s;
}

// Deformers follow mesh order and, within a mesh, LOD order, under the same names as the shapes.
// Both arms of the conditional in the inner loop are existing vectors, so the chosen one is walked
// without a copy.
std::string expectedDeformers(const std::vector<ExpectedMesh>& meshes, bool withLods, bool carms) {
  std::string s;
  for (const ExpectedMesh& e : meshes) {
    std::size_t lods = withLods ? e.lods.size() : 1;
    for (std::size_t k = 0; k < lods; ++k) {
      s += join({"\t\t\t(add-deformer \n\t\t\t\t(skel-deformer \n\t\t\t\t\t(target \"", shapeName(e.name, k),
                 "\" )\n\t\t\t\t\t(influences \n\t\t\t\t\t\t( \"\" )\n\t\t\t\t\t)\n\t\t\t\t\t(weightsets "
                 "\n\t\t\t\t\t\t(\n\t\t\t\t\t\t\t\n"});
      for (const std::string& line : carms ? e.lods[k].carmsLines : e.lods[k].lines) {
        s += join({"\t\t\t\t\t\t\t(", line, ")\n"});
      }
      s += "\t\t\t\t\t\t\t\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n\t\t\t\t)\n\t\t\t)\n";
    }
  }
  return s;
}

// The shape as the builder laid the LOD out: UVs exist only where the
// layout has them, and each corner takes the UV of the vertex it names.
std::string expectedShape(const std::string& name, const TLod& lod, std::uint16_t profile) {
  // The layout depends on the profile as well as on the LOD: gun is type 4 under Combat Arms and
  // type 1 elsewhere. The answer therefore comes from the builder that laid out the bytes.
  bool uvs = test::layoutOf(lod, profile).uvs;
  std::string s = join({"\t(shape \"", name, "\" \n\t\t(geometry \n\t\t\t(mesh \"", name,
                        "\" \n\t\t\t\t(vertex \n\t\t\t\t\t(\n"});
  for (const auto& v : lod.vertices) {
    // No space stands before the closing bracket here, while the normals below have one. The
    // comparison is exact, so the two formats must stay different.
    s += join({"\t\t\t\t\t\t( ", fixed(v.position[0]), " ", fixed(v.position[1]), " ", fixed(v.position[2]), ")\n"});
  }
  s += "\t\t\t\t\t)\n\t\t\t\t)\n\t\t\t\t(normals \n\t\t\t\t\t(\n";
  for (const auto& v : lod.vertices) {
    s += join({"\t\t\t\t\t\t( ", fixed(v.normal[0]), " ", fixed(v.normal[1]), " ", fixed(v.normal[2]), " )\n"});
  }
  s += "\t\t\t\t\t)\n\t\t\t\t)\n";
  // Combat Arms output has no uvs section at all. The other profiles always get one, and a LOD
  // without UVs, such as scope, fills it with a zero pair for every corner.
  if ((profile & test::P_CARMS) == 0) {
    s += "\t\t\t\t(uvs \n\t\t\t\t\t(\n";
    for (std::uint16_t j : lod.indices) {
      const auto& v = lod.vertices.at(j);
      s += join({"\t\t\t\t\t\t( ", fixed(uvs ? v.uv[0] : 0.0f), " ", fixed(uvs ? v.uv[1] : 0.0f), " )\n"});
    }
    s += "\t\t\t\t\t)\n\t\t\t\t)\n";
  }
  s += "\t\t\t\t(tex-fs \n\t\t\t\t\t( ";
  // The UVs were written per corner and not per vertex, so tex-fs simply counts: six corners give
  // "0 1 2 3 4 5 ". The vertex numbers themselves go into tri-fs.
  for (std::size_t i = 0; i < lod.indices.size(); ++i) s += join({std::to_string(i), " "});
  s += ")\n\t\t\t\t)\n\t\t\t\t(tri-fs \n\t\t\t\t\t( ";
  for (std::uint16_t j : lod.indices) s += join({std::to_string(j), " "});
  s += ")\n\t\t\t\t)\n\t\t\t)\n\t\t)\n\t\t(texture-indices \n\t\t\t(";
  for (std::uint32_t t = 0; t < lod.textureCount; ++t) s += join({std::to_string(lod.textures[t]), " "});
  s += join({")\n\t\t)\n\t\t(renderstyle-index ", std::to_string(lod.renderStyle), " )\n\t\t(render-priority ",
             std::to_string(lod.renderPriority), " )\n\t)\n"});
  return s;
}

// The result includes from and stops just before the first to that follows it. A missing marker
// yields a text that equals no expected section, so the comparison fails and shows which end was
// absent.
std::string between(const std::string& text, std::string_view from, std::string_view to) {
  std::size_t a = text.find(from);
  if (a == std::string::npos) return "<missing start>";
  std::size_t b = text.find(to, a);
  if (b == std::string::npos) return "<missing end>";
  return text.substr(a, b - a);
}

struct Converted {
  // Starts as a value that differs from the 0 of a successful conversion.
  int status = -1;
  std::string document;
  std::string console;
};

// The profile must be the one the bytes were built with, because it decides how they are read.
// Document and console text both stay in memory, so no file is touched.
Converted convert(const std::vector<std::uint8_t>& bytes, std::uint16_t profile, bool withLods) {
  Options options;
  options.profile = profile;
  options.withLods = withLods;
  options.withBones = options.withAnims = options.withSockets = false;  // -no_bones
  MemorySink sink;
  Console console(Console::Mode::Capture);
  Converted c;
  c.status = convertBytes(bytes.data(), bytes.size(), options, RunContext(), sink, console);
  c.document = sink.text();
  c.console = console.captured();
  return c;
}

// The profile is a set of bits, so P_VIEW can be added to a game's bit; test for a game with a
// mask and not with equality.
struct ProfileCase {
  std::uint16_t profile;
  bool withLods;
};

class GeometryDocument : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(GeometryDocument, WritesLodGroupsDeformersAndShapesOfEveryMesh) {
  const ProfileCase& c = GetParam();
  const bool carms = (c.profile & test::P_CARMS) != 0;
  std::vector<ExpectedMesh> meshes = testMeshes();
  Converted got = convert(test::buildLtb(modelOf(meshes), c.profile), c.profile, c.withLods);
  // Stops here on failure, as the comparisons below would only add noise about a document that was
  // never finished. The console text tells why.
  ASSERT_EQ(got.status, 0) << got.console;

  // The end marker is the run of closing brackets up to set-global-radius, so an extra group or
  // stray text after the last mesh also fails the comparison.
  EXPECT_EQ(between(got.document, "\t\t\t\t\t(create-lod-group", "\t\t\t\t)\n\t\t\t)\n\t\t\t(set-global-radius"),
            expectedLodGroups(meshes, c.withLods));
  EXPECT_EQ(between(got.document, "\t\t\t(add-deformer", "\t\t)\n\t)\n\t(hierarchy"),
            expectedDeformers(meshes, c.withLods, carms));
  std::string shapes;
  for (const ExpectedMesh& e : meshes) {
    std::size_t lods = c.withLods ? e.lods.size() : 1;
    for (std::size_t k = 0; k < lods; ++k) shapes += expectedShape(shapeName(e.name, k), e.lods[k].lod, c.profile);
  }
  // The quote in the start marker matters: the LOD groups earlier in the document hold "(shapes",
  // which must not match.
  EXPECT_EQ(between(got.document, "\t(shape \"", "\t(tools-info"), shapes);

  // The two numbers on a console line are the F value and the type it resolves to. Only gun
  // changes with the profile: "4 4" under Combat Arms, "4 1" otherwise. Body's second LOD is
  // expected in the runs without LODs too, so that switch limits what is written and not what is
  // listed.
  std::string gunType = carms ? "4" : "1";
  EXPECT_NE(got.console.find(join({"Body \t sub1:\t1 4 \nBody \t sub2:\t1 4 \nGun \t sub1:\t4 ", gunType,
                                   " \nGun \t sub1:\t3 5 \n"})),
            std::string::npos)
      << got.console;
}

INSTANTIATE_TEST_SUITE_P(Profiles, GeometryDocument,
                         ::testing::Values(ProfileCase{test::P_ROE, true}, ProfileCase{test::P_TRON, true},
                                           ProfileCase{test::P_CARMS, true},
                                           ProfileCase{test::P_CARMS | test::P_VIEW, true},
                                           ProfileCase{test::P_TRON | test::P_VIEW, false},
                                           ProfileCase{test::P_ROE, false}));

TEST(GeometryDocument, ConvertsALodOfFortyThousandVerticesWhole) {
  TModel m;
  m.endAfter = test::EndAfter::Meshes;
  m.boneCount = 1;  // one unread, default bone: the hierarchy needs a root
  TMesh mesh;
  mesh.name = "Big";
  // 40000 is above 32767, the largest signed 16-bit number, yet still fits the unsigned 16-bit
  // vertex numbers. A count or index treated as signed anywhere on the way would show up here.
  mesh.lods = {test::simpleLod(1, 40000, 36000)};
  m.meshes = {mesh};
  Converted got = convert(test::buildLtb(m, test::P_ROE), test::P_ROE, true);
  ASSERT_EQ(got.status, 0) << got.console;
  // Compared as a flag: a failing string comparison of megabytes would print for minutes.
  std::string shape = between(got.document, "\t(shape \"", "\t(tools-info");
  std::string expected = expectedShape("Big", mesh.lods[0], test::P_ROE);
  // The sizes are compared first because they give a short, readable hint when the flag below
  // fails.
  EXPECT_EQ(shape.size(), expected.size());
  EXPECT_TRUE(shape == expected);
}

// The binary: dumps land beside the input under safe names, and a hostile
// count ends in the end-of-file stop.
TEST(GeometryBinary, DumpsUseSafeNamesAndHostileCountsStop) {
  test::TempDir dir;
  TModel m;
  m.endAfter = test::EndAfter::Meshes;
  m.boneCount = 1;  // one unread, default bone: the hierarchy needs a root
  TMesh mesh;
  // Holds a slash, a backslash and a bar. In the dump names each of the three becomes an
  // underscore while the dots stay, so "../x\y|" turns into ".._x_y_".
  mesh.name = "../x\\y|";
  mesh.lods = {test::simpleLod(4, 3, 1), test::simpleLod(1, 3, 1)};
  m.meshes = {mesh};
  std::string path = dir.file("m.ltb");
  test::writeFile(path, test::buildLtb(m, test::P_ROE));
  test::RunResult r = test::runBinary({path, "-roe", "-no_bones", "-debug"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The whole folder listing is compared, so a dump under an unexpected name fails as surely as a
  // missing one.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"m.lta", "m.ltb", "m.ltb_.._x_y__LOD1.txt",
                                                  "m.ltb_.._x_y__LOD2.txt", "m.ltb_.._x_y__Weights[1].txt"}));
  // The first line of a dump keeps the mesh name unchanged; only the file name is altered. The
  // name has seven characters, and the line break makes eight.
  EXPECT_EQ(test::readTextFile(dir.file("m.ltb_.._x_y__LOD2.txt")).substr(0, 8), "../x\\y|\n");

  // Only the stated counts change, and the file stays small. Both the 4000000000 vertices and the
  // 4200000000 corners of 1400000000 triangles fit in 32 unsigned bits but not in 32 signed ones.
  m.meshes[0].lods[0].vertexCount = 4000000000u;
  m.meshes[0].lods[0].triangleCount = 1400000000u;
  test::writeFile(path, test::buildLtb(m, test::P_ROE));
  r = test::runBinary({path, "-roe", "-no_bones"});
  EXPECT_EQ(r.status, EXIT_END_OF_FILE);
  EXPECT_NE(r.out.find(END_OF_FILE_MESSAGE), std::string::npos) << r.out;
}

// A mesh without LODs writes an empty LOD group and no deformer or shape,
// with -no_lods as without it: asking for less output must not fail a model.
TEST(GeometryBinary, MeshWithoutLodsConvertsWithNoLods) {
  test::TempDir dir;
  TModel m;
  m.endAfter = test::EndAfter::Meshes;
  m.boneCount = 1;  // one unread, default bone: the hierarchy needs a root
  // Placed before Gun, so the test also shows that the mesh after an empty one is still read
  // properly.
  TMesh empty;
  empty.name = "Empty";
  TMesh gun;
  gun.name = "Gun";
  gun.lods = {test::simpleLod(1, 3, 1)};
  m.meshes = {empty, gun};
  std::string path = dir.file("m.ltb");
  test::writeFile(path, test::buildLtb(m, test::P_ROE));

  test::RunResult all = test::runBinary({path, "-roe", "-no_bones"});
  ASSERT_EQ(all.status, 0) << all.out;
  // Must be read before the second run, which writes to the same m.lta.
  std::string withLods = test::readTextFile(dir.file("m.lta"));
  test::RunResult first = test::runBinary({path, "-roe", "-no_bones", "-no_lods"});
  ASSERT_EQ(first.status, 0) << first.out;
  // Gun has a single LOD and Empty has none, so -no_lods has nothing to leave out and both
  // document and console text must come out identical.
  EXPECT_TRUE(test::readTextFile(dir.file("m.lta")) == withLods);
  EXPECT_EQ(first.out, all.out);
  EXPECT_NE(withLods.find("(create-lod-group \"Empty\" \n\t\t\t\t\t\t(lod-dists \n\t\t\t\t\t\t\t()\n"
                          "\t\t\t\t\t\t)\n\t\t\t\t\t\t(shapes \n\t\t\t\t\t\t\t()\n"),
            std::string::npos);
  // The name is left without its closing quote so that a numbered LOD name such as Empty_0 would
  // be found as well.
  EXPECT_EQ(withLods.find("(target \"Empty"), std::string::npos);
  EXPECT_EQ(withLods.find("(shape \"Empty"), std::string::npos);
}

}  // namespace
}  // namespace korvex
