// Outputs carry their model's modification time, end to end: -update converts
// only what is missing or older than its model, an output changed since its
// conversion is never replaced without a word, and korvex's own files are no
// inputs among several.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;
using Time = fs::file_time_type;

std::vector<std::uint8_t> model() { return exampleFileFor(EXAMPLE_PROFILE); }
std::vector<std::uint8_t> text(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// A time in whole seconds, an hour before now: every file system (and
// korvex.exe through Wine) keeps it exactly, and no write of the test lands on it.
Time anHourAgo() {
  return std::chrono::floor<std::chrono::seconds>(Time::clock::now() - std::chrono::hours(1));
}

Time timeOf(const std::string& path) { return fs::last_write_time(path); }
void setTime(const std::string& path, Time t) { fs::last_write_time(path, t); }

// Every file a run writes for its model, in place, below -out, in folder
// mode (with its console file) and under -info, carries the model's time.
TEST(OutputTimes, EveryFileWrittenForAModelCarriesItsTime) {
  struct Row {
    const char* what;
    std::vector<std::string> args;  // run in the folder that holds game/m.ltb
    std::vector<std::string> written;
  };
  const std::vector<std::string> dumps = {"m.ltb_Bones.txt", "m.ltb_WeightSets.txt", "m.ltb_ChildModels.txt",
                                          "m.ltb_Sockets.txt", "m.ltb_Animations.txt", "m.ltb_Body_LOD1.txt",
                                          "m.ltb_Body_Weights[1].txt"};
  // The dumps, and the files each run writes besides them, in folder.
  auto in = [&](const std::string& folder, std::vector<std::string> more) {
    more.insert(more.end(), dumps.begin(), dumps.end());
    for (std::string& n : more) n = folder + "/" + n;
    return more;
  };
  const std::vector<std::string> single = in("game", {"m.lta", "m.png"});
  const std::vector<std::string> folder = in("game", {"m.lta", "m.png", "m.ltb_Console.txt"});
  const std::vector<std::string> below = in("out", {"m.lta", "m.png", "m.ltb_Console.txt"});
  const Row rows[] = {
      {"one model", {"game/m.ltb", "-debug", "-preview"}, single},
      {"a folder", {"game", "-debug", "-preview"}, folder},
      {"a folder with -out", {"game", "-debug", "-preview", "-out", "out"}, below},
      {"-info's picture", {"game/m.ltb", "-info", "-preview"}, {"game/m.png"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    fs::create_directories(dir.file("game"));
    writeFile(dir.file("game/m.ltb"), model());
    const Time t = anHourAgo();
    setTime(dir.file("game/m.ltb"), t);
    RunResult r = runBinary(row.args, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    for (const std::string& f : row.written) {
      ASSERT_TRUE(fileExists(dir.file(f))) << f;
      EXPECT_TRUE(timeOf(dir.file(f)) == t) << f;
    }
    // The contact sheet belongs to no one model: it has the time it was written.
    if (fileExists(dir.file("game/index.html"))) {
      EXPECT_TRUE(timeOf(dir.file("game/index.html")) > t);
    }
  }
}

// -update on one model, by the state of its outputs: converted when one is
// missing or older than the model, else skipped with status 0 and its files
// left as they are.
TEST(Update, ConvertsAModelOnlyWhenAnOutputIsMissingOrOlder) {
  enum State { Missing, Fresh, Older, Changed };
  struct Row {
    const char* what;
    State lta;
    State picture;  // with -preview; Missing and no -preview: not asked for
    bool preview;
    std::string skipped;  // the SKIPPED line, or empty when it converts
  };
  const Row rows[] = {
      {"no LTA file yet", Missing, Missing, false, ""},
      {"the LTA file written from this model", Fresh, Missing, false, "SKIPPED m.ltb: up to date"},
      {"the model changed since", Older, Missing, false, ""},
      {"the LTA file edited since", Changed, Missing, false, "SKIPPED m.ltb: m.lta was changed after it was converted"},
      {"the picture of -preview missing", Fresh, Missing, true, ""},
      {"the picture older", Fresh, Older, true, ""},
      {"an edited LTA file beside an older picture", Changed, Older, true, ""},
      {"both fresh", Fresh, Fresh, true, "SKIPPED m.ltb: up to date"},
      {"the picture edited", Fresh, Changed, true, "SKIPPED m.ltb: m.png was changed after it was converted"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    writeFile(dir.file("m.ltb"), model());
    const Time t = anHourAgo();
    setTime(dir.file("m.ltb"), t);
    auto place = [&](const std::string& name, State state) {
      if (state == Missing) return;
      writeFile(dir.file(name), text("old " + name + "\n"));
      setTime(dir.file(name), state == Fresh ? t : state == Older ? t - std::chrono::minutes(5) : t + std::chrono::minutes(5));
    };
    place("m.lta", row.lta);
    place("m.png", row.picture);
    std::vector<std::string> args = {"m.ltb", "-update"};
    if (row.preview) args.push_back("-preview");
    RunResult r = runBinary(args, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    if (!row.skipped.empty()) {
      EXPECT_EQ(r.out, "korvex - LTB to LTA model converter\n" + row.skipped + "\n");
      EXPECT_EQ(readFile(dir.file("m.lta")), "old m.lta\n");
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_NE(r.out.find("Finished Decompiling:   m.lta \n"), std::string::npos) << r.out;
    EXPECT_TRUE(readTextFile(dir.file("m.lta")).starts_with("(lt-model-0")) << r.out;
    EXPECT_TRUE(timeOf(dir.file("m.lta")) == t);
    // An edited file that the conversion replaces is named.
    const bool replaced = row.lta == Changed;
    EXPECT_EQ(r.out.find("Replaced m.lta, which was changed after it was converted\n") != std::string::npos, replaced)
        << r.out;
  }
}

// With -debug the dumps are outputs too, those the options' reading writes:
// a run that leaves sections out is up to date without their dumps, and a
// dump it writes that is missing makes the model convert again.
TEST(Update, TheDumpsOfTheOptionsGivenCount) {
  struct Row {
    std::vector<std::string> options;
    std::string written;  // a dump the run writes
  };
  const Row rows[] = {
      {{"-debug"}, "m.ltb_Sockets.txt"},
      {{"-debug", "-no_anims"}, "m.ltb_ChildModels.txt"},
      {{"-debug", "-no_bones"}, "m.ltb_Body_LOD1.txt"},
      {{"-debug", "-none"}, "m.ltb_Bones.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options[row.options.size() - 1]);
    TempDir dir;
    writeFile(dir.file("m.ltb"), model());
    setTime(dir.file("m.ltb"), anHourAgo());
    std::vector<std::string> args = {"m.ltb", "-update"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    ASSERT_EQ(runBinary(args, "", dir.path()).status, 0);
    ASSERT_TRUE(fileExists(dir.file(row.written)));
    EXPECT_EQ(runBinary(args, "", dir.path()).out, "korvex - LTB to LTA model converter\nSKIPPED m.ltb: up to date\n");
    const bool named = !row.written.ends_with("_LOD1.txt");  // named after a mesh: not known before the reading
    fs::remove(dir.file(row.written));
    RunResult again = runBinary(args, "", dir.path());
    EXPECT_EQ(again.out.find("SKIPPED") == std::string::npos, named) << again.out;
  }
}

// A folder under -update: each model converted or skipped by its own files,
// the skipped ones counted, status 0 when nothing failed and 5 when one did.
TEST(Update, AFolderRunSkipsWhatIsUpToDateAndCountsIt) {
  TempDir dir;
  const Time t = anHourAgo();
  for (const char* name : {"fresh", "stale", "edited", "new", "broken"}) {
    const std::string path = dir.file(std::string(name) + ".ltb");
    std::vector<std::uint8_t> bytes = model();
    if (std::string(name) == "broken") bytes.resize(40);
    writeFile(path, bytes);
    setTime(path, t);
  }
  ASSERT_EQ(runBinary({dir.path(), "-auto"}).status, 5);
  fs::remove(dir.file("new.lta"));
  setTime(dir.file("stale.ltb"), t + std::chrono::minutes(1));
  setTime(dir.file("edited.lta"), t + std::chrono::minutes(1));
  const std::string edited = readFile(dir.file("edited.lta"));

  RunResult r = runBinary({dir.path(), "-auto", "-update", "-jobs", "2"});
  EXPECT_EQ(r.status, 5) << r.out;
  EXPECT_EQ(resultLines(r), (std::vector<std::string>{
                                "FAILED broken.ltb: No layout fits this model (every layout was tried)",
                                "OK    new.ltb -> new.lta (Rubies of Eventide model)",
                                "OK    stale.ltb -> stale.lta (Rubies of Eventide model)",
                                "SKIPPED edited.ltb: edited.lta was changed after it was converted",
                                "SKIPPED fresh.ltb: up to date",
                            }))
      << r.out;
  EXPECT_TRUE(r.out.ends_with("Converted: 2, Failed: 1, Skipped: 2\nFailed:\nbroken.ltb\n")) << r.out;
  EXPECT_EQ(readFile(dir.file("edited.lta")), edited);

  // Once more: only the model that fails is tried again.
  fs::remove(dir.file("broken.ltb"));
  TempDir elsewhere;
  RunResult again = runBinary({dir.path(), "-auto", "-update", "-report", elsewhere.file("r.json")});
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_TRUE(again.out.ends_with("Converted: 0, Failed: 0, Skipped: 4\n")) << again.out;
  // The record names the reason and the LTA file that stays.
  const nlohmann::json report = nlohmann::json::parse(readFile(elsewhere.file("r.json")));
  ASSERT_EQ(report.size(), 4u);
  EXPECT_EQ(report[0]["input"], dir.shownFile("edited.ltb"));
  EXPECT_EQ(report[0]["message"], "edited.lta was changed after it was converted");
  EXPECT_EQ(report[1]["message"], "up to date");
  for (const auto& entry : report) {
    EXPECT_EQ(entry["status"], 0);
    EXPECT_TRUE(entry["output"].get<std::string>().ends_with(".lta"));
  }
}

// Without -update an edited output is still replaced, but the run names it,
// on the console and (the console being a file here) on standard error; an
// output as korvex wrote it is replaced without a word.
TEST(Update, ReplacingAnEditedOutputIsNeverSilent) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> edited;  // set newer than the model before the run
    std::vector<std::string> named;   // the shown names in the Replaced lines, in order
  };
  const Row rows[] = {
      {"one model, unchanged outputs", {"game/m.ltb", "-preview"}, {}, {}},
      {"one model, the LTA file and the picture edited", {"game/m.ltb", "-preview"}, {"game/m.lta", "game/m.png"},
       {"game/m.lta", "game/m.png"}},
      {"a folder, a dump edited", {"game", "-debug"}, {"game/m.ltb_Bones.txt"}, {"m.ltb_Bones.txt"}},
      {"several inputs, the LTA file edited", {"game/m.ltb", "game/n.ltb"}, {"game/n.lta"}, {"game/n.lta"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    fs::create_directories(dir.file("game"));
    const Time t = anHourAgo();
    for (const char* name : {"game/m.ltb", "game/n.ltb"}) {
      writeFile(dir.file(name), model());
      setTime(dir.file(name), t);
    }
    ASSERT_EQ(runBinary(row.args, "", dir.path()).status, 0);
    for (const std::string& f : row.edited) {
      writeFile(dir.file(f), text("my own edit\n"));
      setTime(dir.file(f), t + std::chrono::minutes(2));
    }
    RunResult r = runBinary(row.args, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    std::string out, err;
    for (const std::string& n : row.named) {
      out += "Replaced " + n + ", which was changed after it was converted\n";
      err += "korvex: Replaced " + n + ", which was changed after it was converted\n";
    }
    EXPECT_EQ(fromPlatformText(r.err, "standard error"), err);
    std::string said;
    for (const std::string& line : lines(r.out)) {
      if (line.starts_with("Replaced ")) said += line + "\n";
    }
    EXPECT_EQ(said, out) << r.out;
    for (const std::string& f : row.edited) {
      EXPECT_NE(readFile(dir.file(f)), "my own edit\n") << f;
      EXPECT_TRUE(timeOf(dir.file(f)) == t) << f;
    }
  }
}

// korvex * in a folder converted before: the files korvex writes are named
// among the inputs, and none of them is taken for a model, without a line.
TEST(Inputs, KorvexsOwnFilesAreNoInputsAmongSeveral) {
  TempDir dir;
  writeFile(dir.file("civilian.ltb"), model());
  ASSERT_EQ(runBinary({"civilian.ltb", "-debug", "-preview"}, "", dir.path()).status, 0);
  for (const char* name : {"civilian.glb", "run.json", "index.html", "civilian.ltb_Console.txt", "OLD.LTA"}) {
    writeFile(dir.file(name), model());  // the bytes of a model: only the name leaves them out
  }
  std::vector<std::string> args = dir.list();
  ASSERT_GT(args.size(), 10u);
  RunResult r = runBinary(args, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(resultLines(r), (std::vector<std::string>{"OK    civilian.ltb -> civilian.lta"})) << r.out;
  EXPECT_TRUE(r.out.ends_with("Converted: 1, Failed: 0\n")) << r.out;
  EXPECT_FALSE(fileExists(dir.file("OLD.lta")));

  // Alone, such a file is what the user asked for: it is read.
  RunResult alone = runBinary({"run.json"}, "", dir.path());
  EXPECT_EQ(alone.status, 0) << alone.out;
  EXPECT_TRUE(fileExists(dir.file("run.jlta")));
}

}  // namespace
}  // namespace korvex::test
