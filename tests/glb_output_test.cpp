// -glb end to end: the real binary writes each model's binary glTF file where
// its LTA file would go, with the bytes the writer makes of the same model,
// atomically, with the warning line of its mends; the LTA runs stay as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include "gltf_files.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

// The LTB of m laid out for profile, as glbOf reads it.
std::vector<std::uint8_t> ltbOf(TModel m, std::uint16_t profile) {
  m.version = versionFor(profile);
  return buildLtb(m, profile);
}

// The .glb that the writer makes of m read under profile (the input named
// test.ltb, as glbOf names it).
std::vector<std::uint8_t> expectedGlb(const TModel& m, std::uint16_t profile, Options options = {}) {
  GlbMends mends;
  return glbOf(m, profile, mends, options);
}

std::vector<std::uint8_t> bytesOf(const std::string& path) {
  const std::string s = readFile(path);
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every place the LTA file can go takes the .glb instead, with the writer's
// bytes, and no LTA file is written; -o NAME.glb alone chooses it.
TEST(GlbOutput, WrittenWhereTheLtaFileWouldGo) {
  struct Row {
    const char* what;
    std::vector<std::string> args;  // run in the folder that holds test.ltb
    std::string glb;                // relative to that folder
    std::vector<std::string> alsoWritten;
    bool storedFrame = false;  // the file's numbers as stored
  };
  const std::vector<Row> rows = {
      {"beside the input", {"test.ltb", "-glb"}, "test.glb", {}},
      {"option before the input", {"-glb", "test.ltb", "-roe"}, "test.glb", {}},
      {"-o with -glb", {"test.ltb", "-glb", "-o", "out/model.glb"}, "out/model.glb", {}},
      {"-o NAME.glb implies -glb", {"test.ltb", "-o", "named.glb"}, "named.glb", {}},
      {"-o NAME.GLB in capitals", {"test.ltb", "-o", "CAPS.GLB"}, "CAPS.GLB", {}},
      {"-glb -o a name of another ending", {"test.ltb", "-glb", "-o", "other.bin"}, "other.bin", {}},
      {"-out", {"test.ltb", "-glb", "-out", "below"}, "below/test.glb", {}},
      {"-preview: the picture beside it", {"test.ltb", "-glb", "-preview"}, "test.glb", {"test.png"}},
      {"-o and -preview", {"test.ltb", "-o", "p/x.glb", "-preview"}, "p/x.glb", {"p/x.png"}},
      {"-debug: the dumps as without -glb", {"test.ltb", "-glb", "-debug"}, "test.glb", {"test.ltb_Bones.txt"}},
      {"-auto", {"test.ltb", "-glb", "-auto"}, "test.glb", {}},
      {"-quiet", {"test.ltb", "-glb", "-quiet"}, "test.glb", {}},
      {"-stored_frame implies -glb", {"test.ltb", "-stored_frame"}, "test.glb", {}, true},
      {"-o NAME.glb -stored_frame", {"test.ltb", "-o", "s.glb", "-stored_frame"}, "s.glb", {}, true},
  };
  Options storedFrame;
  storedFrame.storedFrame = true;
  const std::vector<std::uint8_t> mirrored = expectedGlb(exampleModel(), P_ROE);
  const std::vector<std::uint8_t> stored = expectedGlb(exampleModel(), P_ROE, storedFrame);
  ASSERT_FALSE(mirrored.empty());
  ASSERT_NE(mirrored, stored);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    writeFile(dir.file("test.ltb"), ltbOf(exampleModel(), P_ROE));
    const RunResult r = runBinary(row.args, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(fileExists(dir.file(row.glb))) << r.out;
    EXPECT_EQ(bytesOf(dir.file(row.glb)), row.storedFrame ? stored : mirrored);
    for (const std::string& also : row.alsoWritten) EXPECT_TRUE(fileExists(dir.file(also))) << also;
    // -o's path is shown as typed; a path korvex joins with the system's separator.
    EXPECT_TRUE(contains(r.out, "Finished Decompiling:   " + row.glb + " \n") ||
                contains(r.out, "Finished Decompiling:   " + shownPath(row.glb) + " \n"))
        << r.out;
    EXPECT_FALSE(contains(r.out, "Saving to LTA")) << r.out;
    // No LTA file anywhere, and no temporary file left.
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      EXPECT_FALSE(name.ends_with(".lta")) << name;
      EXPECT_TRUE(e.is_directory() || name == "test.ltb" || isOutputRecord(e.path()) || name == fs::path(row.glb).filename().string() ||
                  name.ends_with(".txt") ||
                  std::find_if(row.alsoWritten.begin(), row.alsoWritten.end(), [&](const std::string& a) {
                    return fs::path(a).filename().string() == name;
                  }) != row.alsoWritten.end())
          << "unexpected file " << name;
    }
  }
}

// The .glb of the binary loads in an independent reader, scene named after
// the model file.
TEST(GlbOutput, LoadsInAnIndependentReader) {
  TempDir dir;
  writeFile(dir.file("test.ltb"), ltbOf(exampleModel(), P_ROE));
  const RunResult r = runBinary({"test.ltb", "-glb"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  tinygltf::Model g;
  std::string err, warn;
  ASSERT_TRUE(loadGlb(bytesOf(dir.file("test.glb")), g, err, warn)) << err;
  EXPECT_EQ(err, "");
  ASSERT_EQ(g.scenes.size(), 1u);
  EXPECT_EQ(g.scenes[0].name, "test");
  EXPECT_EQ(g.meshes.size(), 3u);  // Body's two LODs and Gun
  EXPECT_EQ(g.skins.size(), 1u);
  EXPECT_EQ(g.animations.size(), 2u);
}

// Without a game option, a model the header's layout does not fit (here it
// reads but the LTA writer stops on it) is written under the layout that
// fits, as when that layout is named.
TEST(GlbOutput, LayoutSearchWithoutAGameOption) {
  TModel m;
  m.version = 25;
  TMesh mesh;
  mesh.name = "Gun";
  mesh.distances = {0.0f};
  mesh.lods = {simpleLod(1, 3, 1)};
  m.meshes = {mesh};
  TAnimation fire;
  fire.name = "Fire";
  fire.keyframes = {{0, ""}, {100, "shot"}};
  m.animations = {fire};
  const std::vector<std::uint8_t> bytes = buildLtb(m, P_CARMS | P_VIEW);
  TempDir found, named;
  writeFile(found.file("m.ltb"), bytes);
  writeFile(named.file("m.ltb"), bytes);
  const RunResult a = runBinary({"m.ltb", "-glb"}, "", found.path());
  const RunResult b = runBinary({"m.ltb", "-glb", "-carms", "-view"}, "", named.path());
  ASSERT_EQ(a.status, 0) << a.out;
  ASSERT_EQ(b.status, 0) << b.out;
  EXPECT_TRUE(contains(a.out, "): the header's layout does not fit this model\n")) << a.out;
  EXPECT_EQ(bytesOf(found.file("m.glb")), bytesOf(named.file("m.glb")));
  EXPECT_EQ(found.list(), (std::vector<std::string>{"m.glb", "m.ltb"}));
}

// The section switches reach the .glb as the writer applies them.
TEST(GlbOutput, SectionSwitchesApply) {
  for (const auto& [word, set] : std::vector<std::pair<std::string, void (*)(Options&)>>{
           {"-no_lods", [](Options& o) { o.withLods = false; }},
           {"-no_anims", [](Options& o) { o.withAnims = false; }},
           {"-no_bones", [](Options& o) { o.withBones = o.withAnims = o.withSockets = false; }},
       }) {
    SCOPED_TRACE(word);
    TempDir dir;
    writeFile(dir.file("test.ltb"), ltbOf(exampleModel(), P_ROE));
    const RunResult r = runBinary({"test.ltb", "-glb", word}, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    Options options;
    set(options);
    EXPECT_EQ(bytesOf(dir.file("test.glb")), expectedGlb(exampleModel(), P_ROE, options));
  }
}

// A folder and several inputs: each model's .glb where its LTA file would go,
// named on its result line; -out mirrors the folder.
TEST(GlbOutput, FoldersAndSeveralInputs) {
  TempDir dir;
  fs::create_directories(dir.file("game/sub"));
  writeFile(dir.file("game/test.ltb"), ltbOf(exampleModel(), P_ROE));
  writeFile(dir.file("game/sub/test.ltb"), ltbOf(exampleModel(), P_ROE));
  const std::vector<std::uint8_t> expected = expectedGlb(exampleModel(), P_ROE);

  RunResult r = runBinary({"game", "-glb"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(bytesOf(dir.file("game/test.glb")), expected);
  EXPECT_EQ(bytesOf(dir.file("game/sub/test.glb")), expected);
  EXPECT_FALSE(fileExists(dir.file("game/test.lta")));
  EXPECT_TRUE(contains(r.out, "OK    test.ltb -> test.glb")) << r.out;
  EXPECT_TRUE(contains(r.out, shownPath("OK    sub/test.ltb -> sub/test.glb"))) << r.out;

  r = runBinary({"game", "-glb", "-out", "out", "-jobs", "2"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(bytesOf(dir.file("out/test.glb")), expected);
  EXPECT_EQ(bytesOf(dir.file("out/sub/test.glb")), expected);

  // -preview: each picture beside its .glb, the contact sheet linking the .glb.
  r = runBinary({"game", "-glb", "-preview"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fileExists(dir.file("game/sub/test.png")));
  EXPECT_TRUE(contains(readFile(dir.file("game/index.html")), "href=\"sub/test.glb\"")) << readFile(dir.file("game/index.html"));

  // Among several inputs, the .glb files of an earlier run are no models.
  r = runBinary({"game/test.ltb", "game/test.glb", "game/sub/test.ltb", "-glb"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(contains(r.out, "test.glb ->")) << r.out;
}

// -report names the .glb as the model's output.
TEST(GlbOutput, ReportNamesTheGlb) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"test.ltb", "-glb", "-report", "r.json"},
           {"test.ltb", "-o", "x.glb", "-report", "r.json"},
           {"test.ltb", "other.ltb", "-glb", "-report", "r.json"},
       }) {
    TempDir dir;
    writeFile(dir.file("test.ltb"), ltbOf(exampleModel(), P_ROE));
    writeFile(dir.file("other.ltb"), ltbOf(exampleModel(), P_ROE));
    const RunResult r = runBinary(args, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    const nlohmann::json report = nlohmann::json::parse(readFile(dir.file("r.json")));
    const std::string output = args[1] == "-o" ? "x.glb" : "test.glb";
    bool found = false;
    for (const nlohmann::json& entry : report) {
      if (entry["input"] == "test.ltb") {
        EXPECT_EQ(entry["output"], output) << entry.dump();
        found = true;
      }
    }
    EXPECT_TRUE(found) << report.dump();
  }
}

// -update compares the .glb: an LTA file beside the model does not make it
// up to date, a .glb of the model's time does (one written in the other
// frame does not), and a missing one converts.
TEST(GlbOutput, UpdateComparesTheGlb) {
  TempDir dir;
  writeFile(dir.file("test.ltb"), ltbOf(exampleModel(), P_ROE));
  // A time in whole seconds, which every file system and korvex.exe keep exactly.
  fs::last_write_time(dir.file("test.ltb"), std::chrono::floor<std::chrono::seconds>(
                                                fs::file_time_type::clock::now() - std::chrono::hours(1)));
  RunResult r = runBinary({"test.ltb"}, "", dir.path());  // the LTA file only
  ASSERT_EQ(r.status, 0) << r.out;
  r = runBinary({"test.ltb", "-glb", "-update"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_TRUE(fileExists(dir.file("test.glb"))) << r.out;
  EXPECT_EQ(fs::last_write_time(dir.file("test.glb")), fs::last_write_time(dir.file("test.ltb")));

  r = runBinary({"test.ltb", "-glb", "-update"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "SKIPPED test.ltb: up to date")) << r.out;
  for (const char* frame : {"-stored_frame", "-glb"}) {
    r = runBinary({"test.ltb", frame, "-update"}, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(contains(r.out, "SKIPPED")) << frame << r.out;
  }

  // A .glb of an earlier writer, whose record line names no edition, is
  // written again.
  r = runBinary({"test.ltb", "-glb", "-update"}, "", dir.path());
  ASSERT_TRUE(contains(r.out, "SKIPPED test.ltb: up to date")) << r.out;
  std::string record = readFile(dir.file(".korvex-record"));
  const std::string edition = "\tglb-2\t";
  ASSERT_TRUE(contains(record, edition)) << record;
  record.replace(record.find(edition), edition.size(), "\t\t");
  writeFile(dir.file(".korvex-record"), std::vector<std::uint8_t>(record.begin(), record.end()));
  r = runBinary({"test.ltb", "-glb", "-update"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(contains(r.out, "SKIPPED")) << r.out;
  EXPECT_FALSE(contains(r.out, "Kept ")) << r.out;

  fs::remove(dir.file("test.glb"));
  r = runBinary({".", "-glb", "-update"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fileExists(dir.file("test.glb"))) << r.out;
}

// A run that stops writes no .glb, with the status and stop of the LTA run:
// a file cut short, and a bone tree whose child counts run past the bones
// (which only the LTA writer stops on).
TEST(GlbOutput, AStopWritesNoGlb) {
  struct Row {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> cut = ltbOf(exampleModel(), P_ROE);
  cut.resize(cut.size() / 2);
  TModel runaway = exampleModel();
  runaway.bones.back().childCount = 3;
  const std::vector<Row> rows = {{"cut short", cut}, {"child counts past the bones", ltbOf(runaway, P_ROE)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir lta;
    writeFile(lta.file("test.ltb"), row.bytes);
    const RunResult asLta = runBinary({"test.ltb", "-roe"}, "", lta.path());
    ASSERT_NE(asLta.status, 0) << asLta.out;
    EXPECT_EQ(lta.list(), std::vector<std::string>{"test.ltb"});
    // The LTA run's stop, as it prints it.
    std::string last = asLta.out.substr(0, asLta.out.find_last_not_of('\n') + 1);
    last = last.substr(last.find_last_of('\n') + 1);
    // With writer threads the LTA writer's check runs beside the .glb's
    // writing; with one it runs first.
    for (const char* jobs : {"8", "1"}) {
      SCOPED_TRACE(jobs);
      TempDir glb;
      writeFile(glb.file("test.ltb"), row.bytes);
      const RunResult asGlb = runBinary({"test.ltb", "-roe", "-glb", "-jobs", jobs}, "", glb.path());
      EXPECT_EQ(asGlb.status, asLta.status) << asGlb.out;
      EXPECT_EQ(glb.list(), std::vector<std::string>{"test.ltb"});
      EXPECT_TRUE(contains(asGlb.out, last)) << asGlb.out;
    }
  }
}

// A .glb that cannot be written, or would replace the input, is the stop of
// an LTA file that cannot be: status 4, nothing written, the input untouched.
TEST(GlbOutput, UnwritableOrClashingGlb) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"a file where a folder is wanted", {"test.ltb", "-o", "blocker/x.glb"},
       "Could not write the glTF file: blocker/x.glb: "},
      {"-o the input", {"test.ltb", "-glb", "-o", "test.ltb"}, "Output would overwrite the input file: test.ltb"},
      {"the .glb is a folder", {"test.ltb", "-glb", "-o", "here.glb/"}, "is a folder"},
  };
  const std::vector<std::uint8_t> input = ltbOf(exampleModel(), P_ROE);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    writeFile(dir.file("test.ltb"), input);
    writeFile(dir.file("blocker"), {1, 2, 3});
    const RunResult r = runBinary(row.args, "", dir.path());
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, row.message)) << r.out;
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"blocker", "test.ltb"}));
    EXPECT_EQ(bytesOf(dir.file("test.ltb")), input);
  }
}

// A model that needs mends: the writer's warning line, once, before the
// summary block (also under -quiet and -auto), exit status 0, the writer's
// bytes; a model that needs none prints no such line.
TEST(GlbOutput, WarningLineOfTheMends) {
  int withMends = 0;
  for (const MendCase& c : mendCases()) {
    SCOPED_TRACE(c.name);
    GlbMends mends;
    const std::vector<std::uint8_t> expected = glbOf(c.model, P_ROE, mends);
    const std::string line = mends.warningLine();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"test.ltb", "-roe", "-glb"}, {"test.ltb", "-glb", "-auto"}, {"test.ltb", "-glb", "-quiet"}}) {
      TempDir dir;
      writeFile(dir.file("test.ltb"), ltbOf(c.model, P_ROE));
      const RunResult r = runBinary(args, "", dir.path());
      ASSERT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(bytesOf(dir.file("test.glb")), expected);
      const std::size_t at = r.out.find("Warning: glTF: ");
      if (line.empty()) {
        EXPECT_EQ(at, std::string::npos) << r.out;
        continue;
      }
      ASSERT_NE(at, std::string::npos) << r.out;
      EXPECT_EQ(r.out.substr(at, line.size()), line);
      EXPECT_EQ(r.out.find("Warning: glTF: ", at + 1), std::string::npos) << r.out;
      if (args.back() != "-quiet") {
        const std::size_t summary = r.out.find(" =============================== \nMeshes:");
        ASSERT_NE(summary, std::string::npos) << r.out;
        EXPECT_EQ(at + line.size(), summary) << r.out;
      }
      ++withMends;
    }
  }
  EXPECT_GT(withMends, 0);
}

// In a folder the per-model console text is not shown: a mended model's
// result line names what was mended (also under -quiet, as a warning), and its
// report record carries it; a model that needs no mend keeps its line and
// record as they were.
TEST(GlbOutput, FolderResultNamesTheMends) {
  MendCase mended, clean;
  for (MendCase& c : mendCases()) {
    if (c.name == std::string("a NaN weight")) mended = std::move(c);
    if (c.name == std::string("nothing to mend")) clean = std::move(c);
  }
  GlbMends mends;
  glbOf(mended.model, P_ROE, mends);
  const std::string what = mends.mended();
  ASSERT_FALSE(what.empty());

  TempDir dir;
  fs::create_directories(dir.file("game"));
  writeFile(dir.file("game/clean.ltb"), ltbOf(clean.model, P_ROE));
  writeFile(dir.file("game/nan.ltb"), ltbOf(mended.model, P_ROE));
  for (const char* quiet : {"-jobs", "-quiet"}) {
    SCOPED_TRACE(quiet);
    std::vector<std::string> args = {"game", "-roe", "-glb", "-report", "r.json", quiet};
    if (std::string(quiet) == "-jobs") args.push_back("2");
    const RunResult r = runBinary(args, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "OK    nan.ltb -> nan.glb (glTF: " + what + ")\n")) << r.out;
    EXPECT_EQ(contains(r.out, "OK    clean.ltb -> clean.glb\n"), std::string(quiet) != "-quiet") << r.out;
    const nlohmann::json report = nlohmann::json::parse(readFile(dir.file("r.json")));
    ASSERT_EQ(report.size(), 2u);
    for (const nlohmann::json& entry : report) {
      if (entry["input"] == shownPath("game/nan.ltb")) {
        EXPECT_EQ(entry["gltf_mended"], what) << entry.dump();
      } else {
        EXPECT_FALSE(entry.contains("gltf_mended")) << entry.dump();
      }
    }
  }
}

// The LTA runs are untouched: -glb changes nothing of a run without it, and a
// run with it writes the same dumps.
TEST(GlbOutput, LtaRunsStayAsTheyAre) {
  TempDir plain;
  TempDir glb;
  for (TempDir* d : {&plain, &glb}) writeFile(d->file("test.ltb"), ltbOf(exampleModel(), P_ROE));
  const RunResult a = runBinary({"test.ltb", "-debug"}, "", plain.path());
  const RunResult b = runBinary({"test.ltb", "-debug", "-glb"}, "", glb.path());
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0);
  EXPECT_FALSE(fileExists(plain.file("test.glb")));
  EXPECT_TRUE(contains(a.out, "Saving to LTA... \n"));
  // The same console text up to the writing but the writer's warning line
  // (the example's packed rotations are not of length 1), and the same dumps.
  const std::string head = a.out.substr(0, a.out.find("Saving to LTA"));
  std::string withoutWarning = b.out;
  const std::size_t at = withoutWarning.find("Warning: glTF: ");
  ASSERT_NE(at, std::string::npos) << b.out;
  withoutWarning.erase(at, withoutWarning.find('\n', at) + 1 - at);
  EXPECT_EQ(withoutWarning.substr(0, head.size()), head);
  for (const std::string& name : plain.list()) {
    if (!name.ends_with(".txt")) continue;
    EXPECT_EQ(readFile(plain.file(name)), readFile(glb.file(name))) << name;
  }
}

// The command line: -o - has no place for a file; the option word is known
// to the suggestion; the help names it.
TEST(GlbOutput, CommandLine) {
  TempDir dir;
  writeFile(dir.file("test.ltb"), ltbOf(exampleModel(), P_ROE));
  RunResult r = runBinary({"test.ltb", "-glb", "-o", "-"}, "", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err + r.out, "-glb writes a file")) << r.out << r.err;
  EXPECT_EQ(dir.list(), std::vector<std::string>{"test.ltb"});
  r = runBinary({"test.ltb", "-glbs"}, "", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.out, "(did you mean -glb?)")) << r.out;
  r = runBinary({"-h"});
  EXPECT_TRUE(contains(r.out, "  -glb ")) << r.out;
}

}  // namespace
}  // namespace korvex::test
