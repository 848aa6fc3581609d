// Hand-made hostile files run through the real binary: extreme counts in every
// section, the example cut at every length, non-finite floats everywhere and
// mesh names that try to steer the debug dumps out of the input's folder. Each
// must end in its exit status with its message, never a signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

#include "ltb/byte_reader.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

const std::string FINISHED = "Finished Decompiling:   ";

// The text that the exit status promises on standard output.
std::string_view messageFor(int status) {
  switch (status) {
    case EXIT_OK:
      return FINISHED;
    case EXIT_USAGE:
      return OUT_OF_BOUNDS_MESSAGE;
    case EXIT_INVALID_NUMBER:
      return INVALID_NUMBER_MESSAGE;
    case EXIT_END_OF_FILE:
      return END_OF_FILE_MESSAGE;
    default:
      return "no message for this status";
  }
}

RunResult convert(const TempDir& dir, const std::vector<std::uint8_t>& bytes,
                  const std::vector<std::string>& options = {}) {
  writeFile(dir.file("in.ltb"), bytes);
  std::filesystem::remove(dir.file("in.lta"));
  std::vector<std::string> args = {dir.file("in.ltb")};
  args.insert(args.end(), options.begin(), options.end());
  return runBinary(args);
}

void expectEnd(const RunResult& r, int status) {
  EXPECT_EQ(r.status, status) << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
  EXPECT_NE(r.out.find(messageFor(status)), std::string::npos);
  // Standard output is not a terminal: a stop is told on standard error too, in one line.
  const std::string err = fromPlatformText(r.err, "standard error");
  if (status == EXIT_OK) {
    EXPECT_EQ(err, "");
    return;
  }
  EXPECT_TRUE(err.starts_with("korvex: ") && err.ends_with(".ltb: " + std::string(messageFor(status)) + "\n") &&
              std::count(err.begin(), err.end(), '\n') == 1)
      << err;
}

// Each count field of each section, set on the example model.
struct CountField {
  const char* name;
  bool sixteenBits;
  std::function<void(TModel&, std::uint32_t)> set;
};

std::uint16_t low16(std::uint32_t v) { return static_cast<std::uint16_t>(v); }

const std::vector<CountField>& countFields() {
  static const std::vector<CountField> fields = {
      {"animationCount", true, [](TModel& m, std::uint32_t v) { m.animationCount = low16(v); }},
      {"boneCount", true, [](TModel& m, std::uint32_t v) { m.boneCount = low16(v); }},
      {"meshCount", false, [](TModel& m, std::uint32_t v) { m.meshCount = v; }},
      {"lodCount", true, [](TModel& m, std::uint32_t v) { m.meshes[0].lodCount = low16(v); }},
      {"textureCount", false, [](TModel& m, std::uint32_t v) { m.meshes[0].lods[0].textureCount = v; }},
      {"vertexCount", false, [](TModel& m, std::uint32_t v) { m.meshes[0].lods[0].vertexCount = v; }},
      {"triangleCount", false, [](TModel& m, std::uint32_t v) { m.meshes[0].lods[0].triangleCount = v; }},
      {"blockCount", false, [](TModel& m, std::uint32_t v) { m.meshes[0].lods[0].blockCount = v; }},
      {"childCount", false, [](TModel& m, std::uint32_t v) { m.bones[0].childCount = v; }},
      {"weightSetCount", false, [](TModel& m, std::uint32_t v) { m.weightSetCount = v; }},
      {"weightCount", false, [](TModel& m, std::uint32_t v) { m.weightSets[0].weightCount = v; }},
      {"childModelCount", false, [](TModel& m, std::uint32_t v) { m.childModelCount = v; }},
      {"keyframeCount", false, [](TModel& m, std::uint32_t v) { m.animations[1].keyframeCount = v; }},
      {"positionCount", false, [](TModel& m, std::uint32_t v) { m.animations[1].tracks[0].positionCount = v; }},
      {"rotationCount", false, [](TModel& m, std::uint32_t v) { m.animations[1].tracks[0].rotationCount = v; }},
      {"socketCount", false, [](TModel& m, std::uint32_t v) { m.socketCount = v; }},
      {"bindingCount", true, [](TModel& m, std::uint32_t v) { m.bindingCount = low16(v); }},
  };
  return fields;
}

const CountField& field(const std::string& name) {
  for (const CountField& f : countFields()) {
    if (name == f.name) return f;
  }
  throw std::invalid_argument(name);
}

// Statuses for the values 0, 1, 0x7FFF, 0xFFFF and 0xFFFFFFFF (-1: a 16-bit
// field, where the last value is the one before). A count that claims more
// than the file holds runs into the end of the file; a count that puts the
// reader out of step misreads the next counts and ends in the stop that the
// misread bytes lead to. Counts that convert are the ones whose surplus or
// missing records happen to be read by what follows without a stop.
TEST(HostileFiles, ExtremeCountsEndInTheirStop) {
  struct Row {
    const char* field;
    int status[5];
  };
  const Row rows[] = {
      // 0 or 1 animation: the unread animations stay in the file and are read
      // as sockets and bindings, which happen to end where the file does.
      {"animationCount", {0, 0, 3, 3, -1}},
      {"boneCount", {3, 3, 3, 3, -1}},
      // One mesh: the second mesh is read as bones whose child counts break
      // the hierarchy.
      {"meshCount", {3, 2, 3, 3, 3}},
      // 0x7FFF and 0xFFFF LODs: distances swallow the LOD headers and a later
      // triangle count fails its check.
      {"lodCount", {3, 3, 2, 2, -1}},
      // More than 256 texture slots means a misread header.
      {"textureCount", {0, 0, 2, 2, 2}},
      // A vertex count of 0 reads nothing and leaves the next LOD out of step.
      {"vertexCount", {2, 3, 2, 2, 2}},
      {"triangleCount", {2, 2, 3, 3, 3}},
      {"blockCount", {2, 2, 3, 3, 3}},
      // Child counts are read as signed: 0xFFFFFFFF is -1, no children; a
      // large count runs the hierarchy out of bones.
      {"childCount", {0, 0, 2, 2, 0}},
      {"weightSetCount", {3, 0, 3, 3, 3}},
      {"weightCount", {3, 3, 3, 3, 3}},
      // Counts 0 and 1 read no names; the unread name is then taken as the
      // animation lead and the first translation, which keeps the reader in step.
      {"childModelCount", {0, 0, 3, 3, 3}},
      // 0xFFFFFFFF keys on every node track exceed the key budget.
      {"keyframeCount", {3, 3, 3, 3, 2}},
      {"positionCount", {3, 3, 3, 3, 3}},
      {"rotationCount", {3, 3, 3, 3, 3}},
      {"socketCount", {0, 0, 3, 3, 3}},
      {"bindingCount", {0, 0, 3, 3, -1}},
  };
  const std::uint32_t values[5] = {0, 1, 0x7FFF, 0xFFFF, 0xFFFFFFFF};
  ASSERT_EQ(std::size(rows), countFields().size());
  TempDir dir;
  for (const Row& row : rows) {
    for (int v = 0; v < 5; ++v) {
      if (row.status[v] < 0) continue;
      SCOPED_TRACE(std::string(row.field) + " = " + std::to_string(values[v]));
      TModel m = exampleModel();
      field(row.field).set(m, values[v]);
      expectEnd(convert(dir, buildLtb(m, EXAMPLE_PROFILE)), row.status[v]);
    }
  }
}

// The file offset of the triangle count of every LOD: the bytes that change
// when only that count changes.
std::vector<std::size_t> triangleCountOffsets(const TModel& model) {
  std::vector<std::uint8_t> plain = buildLtb(model, EXAMPLE_PROFILE);
  std::vector<std::size_t> offsets;
  for (std::size_t mi = 0; mi < model.meshes.size(); ++mi) {
    for (std::size_t li = 0; li < model.meshes[mi].lods.size(); ++li) {
      TModel changed = model;
      TLod& lod = changed.meshes[mi].lods[li];
      lod.triangleCount = static_cast<std::uint32_t>(lod.indices.size() / 3) ^ 0xFFFFFFFFu;
      std::vector<std::uint8_t> other = buildLtb(changed, EXAMPLE_PROFILE);
      std::size_t first = 0;
      while (plain[first] == other[first]) ++first;
      offsets.push_back(first);
    }
  }
  return offsets;
}

// Every cut ends in the end-of-file stop, except two kinds of cut. A cut
// inside the last field read (the translation of the last binding, three
// floats read as one 12-byte field) converts: the short read marks the end, but no read follows to stop. A cut
// inside a triangle count leaves the count holding only its first bytes, and
// the count check right after it runs before the next read: when the short
// count gives fewer indices than vertices, the run stops with "Invaild number".
TEST(HostileFiles, ExampleCutAtEveryLengthEndsInTheEndOfFileStop) {
  TModel model = exampleModel();
  std::vector<std::uint8_t> bytes = buildLtb(model, EXAMPLE_PROFILE);
  struct LodCounts {
    std::size_t offset;
    std::uint32_t vertices, triangles;
  };
  std::vector<LodCounts> lods;
  std::vector<std::size_t> offsets = triangleCountOffsets(model);
  std::size_t next = 0;
  for (const TMesh& mesh : model.meshes) {
    for (const TLod& lod : mesh.lods) {
      lods.push_back({offsets[next++], static_cast<std::uint32_t>(lod.vertices.size()),
                      static_cast<std::uint32_t>(lod.indices.size() / 3)});
    }
  }

  TempDir dir;
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    int status = cut >= bytes.size() - 12 ? EXIT_OK : EXIT_END_OF_FILE;
    for (const LodCounts& lod : lods) {
      if (cut < lod.offset || cut >= lod.offset + 4) continue;
      std::uint32_t kept = lod.triangles & ((std::uint64_t{1} << (8 * (cut - lod.offset))) - 1);
      if (3 * kept < lod.vertices) status = EXIT_INVALID_NUMBER;
    }
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(bytes.size()));
    RunResult r = convert(dir, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
    if (cut == 0) {
      // Nothing at all: the stop names the cause.
      EXPECT_EQ(r.status, EXIT_END_OF_FILE);
      EXPECT_TRUE(r.out.ends_with(dir.file("in.ltb") + " is empty\n")) << r.out;
      EXPECT_FALSE(fileExists(dir.file("in.lta")));
      continue;
    }
    expectEnd(r, status);
    EXPECT_EQ(fileExists(dir.file("in.lta")), status == EXIT_OK);
    // What converts of a cut file is incomplete, and the run says so before the summary.
    EXPECT_EQ(r.out.find(std::string("Warning: the file ends inside the last value read; it is converted incomplete.\n") + " =============================== \nMeshes:") !=
                  std::string::npos,
              status == EXIT_OK);
  }
  RunResult whole = convert(dir, bytes);
  expectEnd(whole, EXIT_OK);
  EXPECT_EQ(whole.out.find("Warning"), std::string::npos);
}

TEST(HostileFiles, NonFiniteFloatsConvertAsPrintfWritesThem) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    const char* text;
  } rows[] = {{nan, "nan"}, {-nan, "-nan"}, {inf, "inf"}, {-inf, "-inf"}};
  TempDir dir;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    RunResult r = convert(dir, buildLtb(exampleWithEveryFloat(row.value), EXAMPLE_PROFILE));
    expectEnd(r, EXIT_OK);
    std::string lta = readFile(dir.file("in.lta"));
    const std::string t = row.text;
    EXPECT_NE(lta.find("(set-global-radius " + t + " )"), std::string::npos);
    EXPECT_NE(lta.find("(" + t + " " + t + " " + t + " )", lta.find("(animset \"Idle\"")), std::string::npos);
    // Up to the texture coordinates of the type 5 LOD (which has none in the
    // file) every number comes from a float field of the file.
    std::string fromFile = lta.substr(0, lta.find("(uvs", lta.find("(shape \"Gun_0\"")));
    EXPECT_EQ(fromFile.find("0.000000"), std::string::npos) << "a float field was not written as read";
  }
}

// Mesh names that try to leave the input's folder or hold bytes no file name
// should: every dump lands beside the input, named with those bytes replaced.
TEST(HostileFiles, MeshNamesCannotSteerTheDumps) {
  const std::string names[] = {"../up", "/root", "a\\b", "c:d", std::string("e\0\x01\x1f\x7f" "f", 6)};
  const std::string safe[] = {".._up", "_root", "a_b", "c_d", "e____f"};
  TModel m = exampleModel();
  TMesh body = m.meshes[0];
  body.lods.resize(1);
  body.distances.resize(1);
  m.meshes.clear();
  for (const std::string& name : names) {
    body.name = name;
    m.meshes.push_back(body);
  }
  TempDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  writeFile(dir.file("sub/in.ltb"), buildLtb(m, EXAMPLE_PROFILE));
  RunResult r = runBinary({dir.file("sub/in.ltb"), "-debug"});
  expectEnd(r, EXIT_OK);

  EXPECT_EQ(dir.list(), std::vector<std::string>{"sub"});
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("sub"))) {
    if (isOutputRecord(entry.path())) continue;
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    files.push_back(entry.path().filename().string());
  }
  for (const std::string& s : safe) {
    SCOPED_TRACE(s);
    EXPECT_TRUE(fileExists(dir.file("sub/in.ltb_" + s + "_LOD1.txt")));
    EXPECT_TRUE(fileExists(dir.file("sub/in.ltb_" + s + "_Weights[1].txt")));
  }
  EXPECT_EQ(files.size(), 2 + 2 * std::size(safe) + 5) << ::testing::PrintToString(files);
}

}  // namespace
}  // namespace korvex::test
