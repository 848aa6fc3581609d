// -report FILE: the JSON record of a run, parsed back and held against its schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>

#include "app/report.h"
#include "model/stop.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

using json = nlohmann::ordered_json;  // keeps the keys in the order written

const std::string END_OF_FILE_TEXT = "Program has reached the end of file unexpectantly!";

// The schema of a report: an array of objects with exactly these keys, in
// this order, and a counts object of exactly COUNT_KEYS, each a whole number.
enum class Kind { String, Status, StringOrNull, Boolean, Seconds, Counts };
struct Field {
  const char* key;
  Kind kind;
};
const Field ENTRY_FIELDS[] = {
    {"input", Kind::String},        {"status", Kind::Status},      {"message", Kind::String},
    {"layout", Kind::String},       {"output", Kind::StringOrNull}, {"incomplete", Kind::Boolean},
    {"seconds", Kind::Seconds},     {"counts", Kind::Counts},
};
const char* const COUNT_KEYS[] = {"meshes",     "lods",      "vertices", "triangles",   "bones",
                                  "animations", "keyframes", "sockets",  "childModels", "weightSets"};

bool fits(const json& v, Kind kind) {
  switch (kind) {
    case Kind::String: return v.is_string();
    case Kind::Status: return v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() <= 255;
    case Kind::StringOrNull: return v.is_string() || v.is_null();
    case Kind::Boolean: return v.is_boolean();
    case Kind::Seconds: return v.is_number() && v.get<double>() >= 0;
    case Kind::Counts: {
      if (!v.is_object() || v.size() != std::size(COUNT_KEYS)) return false;
      std::size_t k = 0;
      for (auto it = v.begin(); it != v.end(); ++it, ++k) {
        if (it.key() != COUNT_KEYS[k] || !it.value().is_number_unsigned()) return false;
      }
      return true;
    }
  }
  return false;
}

void expectSchema(const json& report) {
  ASSERT_TRUE(report.is_array());
  for (const json& entry : report) {
    ASSERT_TRUE(entry.is_object()) << entry;
    ASSERT_EQ(entry.size(), std::size(ENTRY_FIELDS)) << entry;
    std::size_t k = 0;
    for (auto it = entry.begin(); it != entry.end(); ++it, ++k) {
      EXPECT_EQ(it.key(), ENTRY_FIELDS[k].key) << entry;
      EXPECT_TRUE(fits(it.value(), ENTRY_FIELDS[k].kind)) << it.key() << ": " << it.value();
    }
  }
}

// A report read back from a file (the schema checked on the way).
json readReport(const std::string& path) {
  json report = json::parse(readFile(path));
  expectSchema(report);
  return report;
}

// The counts a report gives for a model the builder wrote, computed from
// its description; the keyframes only when the file holds the animation
// section (the header already gives the number of animations).
json countsOf(const TModel& m, bool withAnimations, bool withSockets) {
  std::uint64_t lods = 0, vertices = 0, triangles = 0, keyframes = 0;
  for (const TMesh& mesh : m.meshes) {
    lods += mesh.lods.size();
    for (const TLod& lod : mesh.lods) {
      vertices += lod.vertices.size();
      triangles += lod.indices.size() / 3;
    }
  }
  for (const TAnimation& a : m.animations) keyframes += a.keyframes.size();
  return json{{"meshes", m.meshes.size()},
              {"lods", lods},
              {"vertices", vertices},
              {"triangles", triangles},
              {"bones", m.bones.size()},
              {"animations", m.animations.size()},
              {"keyframes", withAnimations ? keyframes : 0},
              {"sockets", withSockets ? m.sockets.size() : 0},
              {"childModels", m.childModels.size()},
              {"weightSets", m.weightSets.size()}};
}

json zeroCounts() {
  json c = json::object();
  for (const char* key : COUNT_KEYS) c[key] = 0;
  return c;
}

// Every field but the time, which is checked by the schema alone.
void expectEntry(const json& entry, const json& expected) {
  json got = entry;
  got.erase("seconds");
  EXPECT_EQ(got, expected);
}

TEST(Report, FolderWithAGoodABrokenAndANonModelFile) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("models/sub"));
  writeFile(dir.file("models/good.ltb"), exampleFileFor(P_ROE));
  std::vector<std::uint8_t> cut = exampleFileFor(P_ROE);
  cut.resize(cut.size() / 2);
  writeFile(dir.file("models/sub/broken.ltb"), cut);
  writeFile(dir.file("models/notes.ltb"), {'n', 'o', 't', 'e', 's', '\n'});

  RunResult r = runBinary({"models", "-auto", "-jobs", "2", "-report", "r.json"}, "", dir.path());
  EXPECT_EQ(r.status, 5) << r.out;
  json report = readReport(dir.file("r.json"));
  ASSERT_EQ(report.size(), 3u) << report;
  expectEntry(report[0], {{"input", shownPath("models/good.ltb")},
                          {"status", 0},
                          {"message", ""},
                          {"layout", "-roe"},
                          {"output", shownPath("models/good.lta")},
                          {"incomplete", false},
                          {"counts", countsOf(exampleModel(), true, true)}});
  // A text file is no model under any layout; a cut model fits none.
  for (std::size_t i : {1, 2}) {
    expectEntry(report[i], {{"input", shownPath(i == 1 ? "models/notes.ltb" : "models/sub/broken.ltb")},
                            {"status", 3},
                            {"message", i == 1 ? "not an LTB model" : "No layout fits this model"},
                            {"layout", ""},
                            {"output", nullptr},
                            {"incomplete", false},
                            {"counts", zeroCounts()}});
  }
  EXPECT_TRUE(fileExists(dir.file("models/good.lta")));
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"models", "r.json"}));  // no temporary file left
}

// A single run: the stop's status and message, the layout read, and the
// counts of what was read before the stop.
TEST(Report, SingleRunsGiveTheirStatusAndWhatWasRead) {
  TModel upToChildModels = exampleModel();
  upToChildModels.endAfter = EndAfter::ChildModels;
  std::vector<std::uint8_t> incomplete = exampleFileFor(P_CARMS | P_VIEW);
  incomplete.pop_back();

  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> options;
    json expected;
    bool written = true;  // the file exists
  } cases[] = {
      {"whole.ltb", exampleFileFor(P_TRON), {"-o", "out/w.lta"},
       {{"input", "whole.ltb"}, {"status", 0}, {"message", ""}, {"layout", "-tron"}, {"output", "out/w.lta"},
        {"incomplete", false}, {"counts", countsOf(exampleModel(), true, true)}}},
      {"stops.ltb", buildLtb(upToChildModels, P_ROE), {"-roe"},
       {{"input", "stops.ltb"}, {"status", 3}, {"message", END_OF_FILE_TEXT}, {"layout", "-roe"},
        {"output", nullptr}, {"incomplete", false}, {"counts", countsOf(exampleModel(), false, false)}}},
      {"cut.ltb", incomplete, {"-carms", "-view"},
       {{"input", "cut.ltb"}, {"status", 0}, {"message", ""}, {"layout", "-carms -view"}, {"output", "cut.lta"},
        {"incomplete", true}, {"counts", countsOf(exampleModel(), true, true)}}},
      {"missing.ltb", {}, {},
       {{"input", "missing.ltb"}, {"status", 1}, {"message", "No such file or directory"}, {"layout", ""},
        {"output", nullptr}, {"incomplete", false}, {"counts", zeroCounts()}},
       false},
      // Nothing is read of an empty file or a text file, under a layout named or not.
      {"empty.ltb", {}, {"-roe"},
       {{"input", "empty.ltb"}, {"status", 3}, {"message", "the file is empty"}, {"layout", ""},
        {"output", nullptr}, {"incomplete", false}, {"counts", zeroCounts()}}},
      {"empty.ltb", {}, {},
       {{"input", "empty.ltb"}, {"status", 3}, {"message", "the file is empty"}, {"layout", ""},
        {"output", nullptr}, {"incomplete", false}, {"counts", zeroCounts()}}},
      {"notes.ltb", {'n', 'o', 't', 'e', 's', '\n'}, {"-carms"},
       {{"input", "notes.ltb"}, {"status", 3}, {"message", "not an LTB model"}, {"layout", ""},
        {"output", nullptr}, {"incomplete", false}, {"counts", zeroCounts()}}},
      {"notes.ltb", {'n', 'o', 't', 'e', 's', '\n'}, {},
       {{"input", "notes.ltb"}, {"status", 3}, {"message", "not an LTB model"}, {"layout", ""},
        {"output", nullptr}, {"incomplete", false}, {"counts", zeroCounts()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.options.empty() ? "" : " " + c.options[0]));
    TempDir dir;
    if (c.written) writeFile(dir.file(c.name), c.bytes);
    std::vector<std::string> args = {c.name, "-report", "r.json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = runBinary(args, "", dir.path());
    EXPECT_EQ(r.status, c.expected["status"].get<int>()) << r.out;
    json report = readReport(dir.file("r.json"));
    ASSERT_EQ(report.size(), 1u);
    expectEntry(report[0], c.expected);
  }
}

// File names in a report are valid UTF-8 and escaped as JSON requires.
TEST(Report, NamesWithQuotesBackslashesControlBytesAndInvalidUtf8) {
  if (underWine()) GTEST_SKIP() << "Windows file names cannot hold these bytes";
  struct Case {
    std::string name;      // the file's name, bytes as they are
    std::string inReport;  // the name as the parsed report gives it
    std::string escaped;   // how the raw report writes it
  } cases[] = {
      {"say \"hi\".ltb", "say \"hi\".ltb", R"(say \"hi\".ltb)"},
      {"back\\slash.ltb", "back\\slash.ltb", R"(back\\slash.ltb)"},
      {"tab\t\x01\x1f\x7f.ltb", "tab\t\x01\x1f\x7f.ltb", "tab\\t\\u0001\\u001f\x7f.ltb"},
      {"caf\xc3\xa9.ltb", "caf\xc3\xa9.ltb", "caf\xc3\xa9.ltb"},
      {"bad\xff\xc3.ltb", "bad\xef\xbf\xbd\xef\xbf\xbd.ltb", "bad\xef\xbf\xbd\xef\xbf\xbd.ltb"},
  };
  TempDir dir;
  std::filesystem::create_directories(dir.file("m"));
  for (const Case& c : cases) writeFile(dir.file("m/" + c.name), exampleFileFor(P_ROE));
  RunResult r = runBinary({"m", "-report", "r.json"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  std::string raw = readFile(dir.file("r.json"));
  json report = readReport(dir.file("r.json"));
  std::vector<std::string> inputs;
  for (const json& e : report) inputs.push_back(e["input"].get<std::string>());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    EXPECT_NE(std::find(inputs.begin(), inputs.end(), "m/" + c.inReport), inputs.end());
    EXPECT_NE(raw.find("\"m/" + c.escaped + "\""), std::string::npos) << raw;
  }
}

// A report that cannot be written: the conversions are done, then the
// message and status 4; an existing report is replaced whole. (A report
// path that is a folder is refused before the run, with the command line's
// other refusals.)
TEST(Report, ThatCannotBeWrittenEndsWithStatus4AfterTheConversions) {
  TempDir dir;
  writeFile(dir.file("m.ltb"), exampleFileFor(P_ROE));
  const std::string target = "m.ltb/r.json";
  RunResult failed = runBinary({"m.ltb", "-report", target}, "", dir.path());
  EXPECT_EQ(failed.status, 4) << failed.out;
  std::string prefix = "Finished Decompiling:   m.lta \n \nCould not write the report: " + target + ": ";
  EXPECT_NE(failed.out.find(prefix), std::string::npos) << failed.out;
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"m.lta", "m.ltb"}));

  writeFile(dir.file("r.json"), std::vector<std::uint8_t>(100000, 'x'));
  RunResult r = runBinary({"m.ltb", "-report", "r.json", "-quiet"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(readReport(dir.file("r.json")).size(), 1u);
}

// A report never takes the place of a file of the run: an input, or a file
// the run writes, is refused before anything is read or written.
TEST(Report, NeverReplacesAFileOfTheRun) {
  const std::vector<std::uint8_t> model = exampleFileFor(P_ROE);
  TempDir dir;
  writeFile(dir.file("m.ltb"), model);
  const struct {
    const char* report;
    std::string message;
  } rows[] = {
      {"m.ltb", "Output would overwrite the input file: m.ltb\n"},
      {"m.lta", "-report m.lta would replace the LTA file of m.ltb\n"},
      {"m.png", "-report m.png would replace the picture of m.ltb\n"},
      {"m.ltb_Bones.txt", "-report m.ltb_Bones.txt would replace the _Bones.txt dump of m.ltb\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.report);
    RunResult r = runBinary({"m.ltb", "-preview", "-debug", "-report", row.report}, "", dir.path());
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_TRUE(r.out.ends_with(std::string(ERROR_BANNER) + row.message)) << r.out;
    EXPECT_EQ(readFile(dir.file("m.ltb")), std::string(model.begin(), model.end()));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"m.ltb"});
  }
}

// A picture that cannot be written fails the file, but the LTA file it wrote
// first is named as written.
TEST(Report, NamesTheLtaFileWrittenBeforeAPictureFailed) {
  TempDir dir;
  writeFile(dir.file("m.ltb"), exampleFileFor(P_ROE));
  std::filesystem::create_directories(dir.file("m.png"));
  RunResult r = runBinary({"m.ltb", "-preview", "-report", "r.json"}, "", dir.path());
  EXPECT_EQ(r.status, 4) << r.out;
  json report = readReport(dir.file("r.json"));
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0]["status"], 4);
  EXPECT_EQ(report[0]["output"], "m.lta");
  EXPECT_TRUE(fileExists(dir.file("m.lta")));
}

}  // namespace
}  // namespace korvex::test
