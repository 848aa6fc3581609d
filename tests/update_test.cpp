// Outputs carry their model's modification time, end to end: -update converts
// only what is missing or older than its model, an output changed since its
// conversion is never replaced without a word, and korvex's own files are no
// inputs among several.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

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

// The kept file of a Kept line's "OUTPUT as KEPT", with "/" separators.
std::string keptOf(const std::string& outputAsKept) {
  std::string kept = outputAsKept.substr(outputAsKept.find(" as ") + 4);
  std::replace(kept.begin(), kept.end(), '\\', '/');
  return kept;
}

// The name a second kept file takes beside the first ("a.edited.lta" ->
// "a.edited-2.lta").
std::string keptSecond(const std::string& first) {
  std::string s = first;
  s.insert(s.find(".edited") + 7, "-2");
  return s;
}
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
// After a conversion, what the user and the game do to the files, and what
// the next run makes of it: an output korvex can show it wrote is replaced,
// with -update only when it is not that of this model and these options; an
// edited one is kept under a name that says so and named, never lost.
TEST(Update, EditsSurviveEveryRunAndUpToDateMeansTheSameConversion) {
  struct Row {
    const char* what;
    std::function<void(TempDir&, Time)> change;  // after the first conversion (m.ltb -preview)
    std::vector<std::string> args;                 // the second run, in the folder
    std::string skipped;                           // its SKIPPED line, or empty when it converts
    bool kept;                                     // m.lta was kept as m.edited.lta
  };
  auto edit = [](TempDir& dir, Time) { writeFile(dir.file("m.lta"), text("my own edit\n")); };
  auto touch = [](TempDir& dir, Time t) { setTime(dir.file("m.ltb"), t + std::chrono::minutes(3)); };
  auto recopy = [](TempDir& dir, Time t) {  // a fresh copy: another file, another time
    fs::remove(dir.file("m.ltb"));
    writeFile(dir.file("m.ltb"), model());
    setTime(dir.file("m.ltb"), t + std::chrono::minutes(7));  // whole seconds, as korvex.exe keeps them
  };
  auto restoreOlder = [](TempDir& dir, Time t) { setTime(dir.file("m.ltb"), t - std::chrono::hours(5)); };
  auto both = [](auto first, auto second) {
    return [=](TempDir& dir, Time t) {
      first(dir, t);
      second(dir, t);
    };
  };
  const std::vector<std::string> update = {"m.ltb", "-preview", "-update"};
  const Row rows[] = {
      {"nothing changed", [](TempDir&, Time) {}, update, "SKIPPED m.ltb: up to date", false},
      {"the record's last line cut short (a run that ended while adding it)",
       [](TempDir& d, Time) {
         std::string record = readFile(d.file(".korvex-record"));
         writeFile(d.file(".korvex-record"), text(record + record.substr(record.find('\n') + 1, 20)));
       },
       update, "SKIPPED m.ltb: up to date", false},
      {"the LTA file touched, its bytes korvex's", [](TempDir& d, Time t) { setTime(d.file("m.lta"), t + std::chrono::minutes(1)); },
       update, "SKIPPED m.ltb: up to date", false},
      {"the model touched", touch, update, "", false},
      {"the model copied afresh", recopy, update, "", false},
      {"the model put back with an older time", restoreOlder, update, "", false},
      {"the model rewritten in place, its time kept",
       [](TempDir& d, Time t) {
         std::vector<std::uint8_t> longer = model();
         longer.resize(longer.size() + 4);
         writeFile(d.file("m.ltb"), longer);
         setTime(d.file("m.ltb"), t);
       },
       update, "", false},
      {"other options", [](TempDir&, Time) {}, {"m.ltb", "-preview", "-update", "-no_lods"}, "", false},
      {"another layout", [](TempDir&, Time) {}, {"m.ltb", "-preview", "-update", "-tron"}, "", false},
      {"the picture missing", [](TempDir& d, Time) { fs::remove(d.file("m.png")); }, update, "", false},
      {"the LTA file edited", edit, update, "SKIPPED m.ltb: m.lta was changed after it was converted", false},
      {"edited, then the model touched", both(edit, touch), update, "", true},
      {"edited, then the model copied afresh", both(edit, recopy), update, "", true},
      {"edited, then converted again", edit, {"m.ltb", "-preview"}, "", true},
      {"edited, the model copied, converted again", both(edit, recopy), {"m.ltb", "-preview"}, "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    writeFile(dir.file("m.ltb"), model());
    const Time t = anHourAgo();
    setTime(dir.file("m.ltb"), t);
    ASSERT_EQ(runBinary({"m.ltb", "-preview"}, "", dir.path()).status, 0);
    const std::string converted = readFile(dir.file("m.lta"));
    row.change(dir, t);
    const std::string before = readFile(dir.file("m.lta"));
    RunResult r = runBinary(row.args, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    if (!row.skipped.empty()) {
      EXPECT_EQ(r.out, "korvex - LTB to LTA model converter\n" + row.skipped + "\n");
      EXPECT_EQ(readFile(dir.file("m.lta")), before);
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_NE(r.out.find("Finished Decompiling:   m.lta \n"), std::string::npos) << r.out;
    EXPECT_TRUE(readTextFile(dir.file("m.lta")).starts_with("(lt-model-0")) << r.out;
    EXPECT_TRUE(timeOf(dir.file("m.lta")) == timeOf(dir.file("m.ltb")));
    const std::string line = "Kept m.lta as m.edited.lta: it was changed after korvex wrote it\n";
    EXPECT_EQ(r.out.find(line) != std::string::npos, row.kept) << r.out;
    EXPECT_EQ(fromPlatformText(r.err, "standard error"), row.kept ? "korvex: " + line : "");
    EXPECT_EQ(fileExists(dir.file("m.edited.lta")), row.kept);
    if (row.kept) {
      EXPECT_EQ(readFile(dir.file("m.edited.lta")), "my own edit\n");
    }
    // Once converted, the same run is up to date.
    std::vector<std::string> again = row.args;
    if (std::find(again.begin(), again.end(), "-update") == again.end()) again.push_back("-update");
    EXPECT_EQ(runBinary(again, "", dir.path()).out, "korvex - LTB to LTA model converter\nSKIPPED m.ltb: up to date\n");
  }
}

// The same in a folder, one and many at a time: edited outputs of models that
// were touched or copied afresh are kept and named, every other output is
// replaced or, with -update, skipped when it is up to date.
TEST(Update, AFolderKeepsEveryEditWithOneOrManyJobs) {
  for (const char* jobs : {"1", "8"}) {
    for (bool update : {false, true}) {
      SCOPED_TRACE(std::string("-jobs ") + jobs + (update ? " -update" : ""));
      TempDir dir;
      fs::create_directories(dir.file("game"));
      const Time t = anHourAgo();
      for (int i = 0; i < 6; ++i) {
        writeFile(dir.file("game/m" + std::to_string(i) + ".ltb"), model());
        setTime(dir.file("game/m" + std::to_string(i) + ".ltb"), t);
      }
      ASSERT_EQ(runBinary({"game", "-jobs", jobs}, "", dir.path()).status, 0);
      writeFile(dir.file("game/m1.lta"), text("edit of m1\n"));
      writeFile(dir.file("game/m3.lta"), text("edit of m3\n"));
      fs::remove(dir.file("game/m1.ltb"));  // copied afresh
      writeFile(dir.file("game/m1.ltb"), model());
      setTime(dir.file("game/m1.ltb"), t + std::chrono::minutes(7));
      setTime(dir.file("game/m3.ltb"), t + std::chrono::minutes(3));  // touched
      setTime(dir.file("game/m4.ltb"), t + std::chrono::minutes(3));  // touched, its output not edited
      std::vector<std::string> args = {"game", "-jobs", jobs};
      if (update) args.push_back("-update");
      RunResult r = runBinary(args, "", dir.path());
      EXPECT_EQ(r.status, 0) << r.out;
      std::vector<std::string> expected;
      for (const std::string m : {"m0", "m1", "m2", "m3", "m4", "m5"}) {
        const bool changed = m == "m1" || m == "m3" || m == "m4";
        expected.push_back(update && !changed ? "SKIPPED " + m + ".ltb: up to date" : "OK    " + m + ".ltb -> " + m + ".lta");
      }
      std::sort(expected.begin(), expected.end());  // as resultLines gives them
      std::vector<std::string> said = resultLines(r);
      std::erase_if(said, [](const std::string& l) { return l.starts_with("Kept "); });
      EXPECT_EQ(said, expected) << r.out;
      // Named as the OK lines name files, and once more after the summary.
      EXPECT_NE(r.out.find(", Kept: 2\nKept:\nm1.lta as m1.edited.lta\nm3.lta as m3.edited.lta\n"), std::string::npos)
          << r.out;
      for (const std::string m : {"m1", "m3"}) {
        std::string line = "Kept ";
        line.append(m).append(".lta as ").append(m).append(".edited.lta: it was changed after korvex wrote it\n");
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
        EXPECT_EQ(readFile(dir.file("game/" + m + ".edited.lta")), "edit of " + m + "\n");
        EXPECT_TRUE(readTextFile(dir.file("game/" + m + ".lta")).starts_with("(lt-model-0"));
      }
      EXPECT_FALSE(fileExists(dir.file("game/m4.edited.lta")));
    }
  }
}

// Outputs without a record (written before korvex kept one, or with the
// record gone): one carrying its model's time exactly is korvex's and is
// replaced; any other is kept, said so. Neither is up to date.
TEST(Update, WithoutARecordTheModelsTimeTells) {
  struct Row {
    const char* what;
    std::chrono::minutes offset;  // the LTA file's time against the model's
    std::vector<std::string> args;
    std::string skipped;
    bool kept;
  };
  // A time alone cannot tell korvex's output from a file made in the same
  // moment as its model (a checkout, an unpacked archive): only a file that
  // holds the very bytes korvex writes is replaced without being kept.
  const Row rows[] = {
      {"the model's time", std::chrono::minutes(0), {"m.ltb"}, "", true},
      {"the model's time, -update", std::chrono::minutes(0), {"m.ltb", "-update"}, "", true},
      {"older: the model changed since", std::chrono::minutes(-5), {"m.ltb", "-update"}, "", true},
      {"newer: edited", std::chrono::minutes(5), {"m.ltb"}, "", true},
      {"newer, -update: edited, the model as it was", std::chrono::minutes(5), {"m.ltb", "-update"},
       "SKIPPED m.ltb: m.lta was changed after it was converted", false},
  };
  // No record, one that is damaged, one that is not korvex's.
  const char* const records[] = {nullptr, "korvex output record 1\nm.lta\tnot a size\n", "[1, 2, 3]\n"};
  for (const Row& row : rows) for (const char* record : records) {
    SCOPED_TRACE(std::string(row.what) + (record == nullptr ? "" : ", record: ") + (record == nullptr ? "" : record));
    TempDir dir;
    writeFile(dir.file("m.ltb"), model());
    const Time t = anHourAgo();
    setTime(dir.file("m.ltb"), t);
    writeFile(dir.file("m.lta"), text("old m.lta\n"));
    setTime(dir.file("m.lta"), t + row.offset);
    if (record != nullptr) writeFile(dir.file(".korvex-record"), text(record));
    RunResult r = runBinary(row.args, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    if (!row.skipped.empty()) {
      EXPECT_EQ(r.out, "korvex - LTB to LTA model converter\n" + row.skipped + "\n");
      EXPECT_EQ(readFile(dir.file("m.lta")), "old m.lta\n");
      continue;
    }
    EXPECT_TRUE(readTextFile(dir.file("m.lta")).starts_with("(lt-model-0")) << r.out;
    EXPECT_EQ(r.out.find("Kept m.lta as m.edited.lta: korvex has no record of writing it\n") != std::string::npos,
              row.kept)
        << r.out;
    EXPECT_EQ(fileExists(dir.file("m.edited.lta")), row.kept);
  }
}

// An output of a korvex that kept no record, holding the very bytes this
// conversion writes, is replaced without a word, and recorded then.
TEST(Update, WithoutARecordTheSameBytesAreKorvexs) {
  TempDir dir;
  writeFile(dir.file("m.ltb"), model());
  ASSERT_EQ(runBinary({"m.ltb"}, "", dir.path()).status, 0);
  fs::remove(dir.file(".korvex-record"));
  setTime(dir.file("m.lta"), anHourAgo());
  RunResult r = runBinary({"m.ltb", "-update"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Kept "), std::string::npos) << r.out;
  EXPECT_FALSE(fileExists(dir.file("m.edited.lta")));
  EXPECT_EQ(runBinary({"m.ltb", "-update"}, "", dir.path()).out,
            "korvex - LTB to LTA model converter\nSKIPPED m.ltb: up to date\n");
}

// A record korvex cannot use is left alone and named once; one too large to
// be korvex's is none, and a new one takes its place.
TEST(Update, ARecordThatCannotBeUsedIsNamed) {
  TempDir dir;
  writeFile(dir.file("m.ltb"), model());
  fs::create_directory(dir.file(".korvex-record"));
  RunResult r = runBinary({"m.ltb"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string line = "Warning: korvex cannot keep its record of what it wrote in . (.korvex-record: it is not a "
                           "regular file); -update converts its models again\n";
  EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  EXPECT_TRUE(fs::is_directory(dir.file(".korvex-record")));

  TempDir large;
  writeFile(large.file("m.ltb"), model());
  writeFile(large.file(".korvex-record"), text("korvex output record 1\n"));
  fs::resize_file(large.file(".korvex-record"), (64u << 20) + 1);  // sparse
  ASSERT_EQ(runBinary({"m.ltb"}, "", large.path()).status, 0);
  EXPECT_LT(fs::file_size(large.file(".korvex-record")), 4096u);
  EXPECT_EQ(runBinary({"m.ltb", "-update"}, "", large.path()).out,
            "korvex - LTB to LTA model converter\nSKIPPED m.ltb: up to date\n");
}

// -o through a symbolic link: the file it leads to is the output, recorded
// and up to date as any other.
TEST(Update, AnOutputNamedThroughALinkIsUpToDate) {
  if (underWine()) GTEST_SKIP() << "POSIX links";
  TempDir dir;
  writeFile(dir.file("m.ltb"), model());
  fs::create_directories(dir.file("real"));
  fs::create_symlink("real/m.lta", dir.file("link.lta"));
  ASSERT_EQ(runBinary({"m.ltb", "-o", "link.lta"}, "", dir.path()).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir.file("link.lta")));
  EXPECT_EQ(runBinary({"m.ltb", "-o", "link.lta", "-update"}, "", dir.path()).out,
            "korvex - LTB to LTA model converter\nSKIPPED m.ltb: up to date\n");
}

// -o - sends the document whatever -update finds: standard output is never
// up to date.
TEST(Update, StandardOutputAlwaysGetsTheDocument) {
  TempDir dir;
  writeFile(dir.file("m.ltb"), model());
  ASSERT_EQ(runBinary({"m.ltb"}, "", dir.path()).status, 0);
  RunResult r = runBinary({"m.ltb", "-update", "-o", "-"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, readTextFile(dir.file("m.lta")));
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
  writeFile(dir.file("edited.lta"), text("my own edit\n"));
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
    // What the conversion that wrote its files read, not zeros.
    EXPECT_EQ(entry["layout"], "-roe");
    EXPECT_EQ(entry["counts"]["meshes"], 2);
  }
}

// -preview -update: the contact sheet and the report of a run that skips
// every model are those of the run that converted them, cards and counts.
TEST(Update, SkippedModelsKeepTheirCardsAndCounts) {
  TempDir dir;
  fs::create_directories(dir.file("game"));
  for (const char* name : {"a.ltb", "b.ltb"}) writeFile(dir.file(std::string("game/") + name), model());
  fs::create_directories(dir.file("reports"));
  ASSERT_EQ(runBinary({"game", "-preview", "-report", "reports/full.json"}, "", dir.path()).status, 0);
  const std::string sheet = readFile(dir.file("game/index.html"));
  RunResult r = runBinary({"game", "-preview", "-update", "-report", "reports/skipped.json"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.find("Converted: 0, Failed: 0, Skipped: 2\n") != std::string::npos) << r.out;
  EXPECT_EQ(readFile(dir.file("game/index.html")), sheet);
  nlohmann::json full = nlohmann::json::parse(readFile(dir.file("reports/full.json")));
  nlohmann::json skipped = nlohmann::json::parse(readFile(dir.file("reports/skipped.json")));
  ASSERT_EQ(full.size(), 2u);
  ASSERT_EQ(skipped.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(skipped[i]["layout"], full[i]["layout"]);
    EXPECT_EQ(skipped[i]["counts"], full[i]["counts"]);
    EXPECT_EQ(skipped[i]["message"], "up to date");
  }
}

// An edited output is kept beside the new one, named on the console and (the
// console being a file here) on standard error, and in the report; an
// output as korvex wrote it is replaced without a word. So are pictures,
// dumps and console files, and -o's file when korvex did not write it.
TEST(Update, AnEditedOutputIsKeptAndNamed) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> edited;  // changed after the first run
    std::vector<std::string> kept;    // "OUTPUT as KEPT" in the Kept lines, in order
  };
  const Row rows[] = {
      {"one model, unchanged outputs", {"game/m.ltb", "-preview"}, {}, {}},
      {"one model, the LTA file and the picture edited", {"game/m.ltb", "-preview"}, {"game/m.lta", "game/m.png"},
       {"game/m.lta as game/m.edited.lta", "game/m.png as game/m.edited.png"}},
      // A folder run names files as its OK lines do.
      {"a folder, a dump edited", {"game", "-debug"}, {"game/m.ltb_Bones.txt"},
       {"m.ltb_Bones.txt as m.ltb_Bones.edited.txt"}},
      {"a folder, the console file edited, -jobs 1", {"game", "-debug", "-jobs", "1"}, {"game/n.ltb_Console.txt"},
       {"n.ltb_Console.txt as n.ltb_Console.edited.txt"}},
      {"several inputs, the LTA file edited", {"game/m.ltb", "game/n.ltb"}, {"game/n.lta"},
       {"game/n.lta as game/n.edited.lta"}},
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
    for (const std::string& f : row.edited) writeFile(dir.file(f), text("my own edit\n"));
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"-report", "r.json"});
    RunResult r = runBinary(args, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    std::string out, err;
    for (const std::string& k : row.kept) {
      out += "Kept " + k + ": it was changed after korvex wrote it\n";
      err += "korvex: Kept " + k + ": it was changed after korvex wrote it\n";
    }
    EXPECT_EQ(fromPlatformText(r.err, "standard error"), err);
    std::string said;
    for (const std::string& line : lines(r.out)) {
      if (line.starts_with("Kept ")) said += line + "\n";
    }
    EXPECT_EQ(said, out) << r.out;
    const std::string in = row.args[0] == "game" ? "game/" : "";  // a folder run names files below it
    std::size_t inReport = 0;
    for (const auto& entry : nlohmann::json::parse(readFile(dir.file("r.json")))) {
      if (entry.contains("kept")) inReport += entry["kept"].size();
    }
    EXPECT_EQ(inReport, row.kept.size());
    for (const std::string& k : row.kept) {
      const std::string keptFile = in + keptOf(k);
      EXPECT_EQ(readFile(dir.file(keptFile)), "my own edit\n") << keptFile;
    }
    for (const std::string& f : row.edited) {
      EXPECT_NE(readFile(dir.file(f)), "my own edit\n") << f;
      EXPECT_TRUE(timeOf(dir.file(f)) == t) << f;
    }
    // A kept file is never replaced by a later run, and never taken for a model.
    for (const std::string& f : row.edited) writeFile(dir.file(f), text("a second edit\n"));
    RunResult again = runBinary(row.args, "", dir.path());
    EXPECT_EQ(again.status, 0) << again.out;
    for (const std::string& k : row.kept) {
      EXPECT_EQ(readFile(dir.file(in + keptOf(k))), "my own edit\n");
      const std::string second = in + keptSecond(keptOf(k));
      EXPECT_EQ(readFile(dir.file(second)), "a second edit\n") << second;
    }
  }
}

// An edited output whose name is as long as a name may be is kept under a
// name as long, not failed.
TEST(Update, AnEditOfTheLongestNameIsKept) {
  TempDir dir;
  const std::string stem(251, 'n');
  writeFile(dir.file(stem + ".ltb"), model());
  ASSERT_EQ(runBinary({stem + ".ltb"}, "", dir.path()).status, 0);
  writeFile(dir.file(stem + ".lta"), text("my own edit\n"));
  RunResult r = runBinary({stem + ".ltb"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string kept = stem.substr(0, stem.size() - 7) + ".edited.lta";
  EXPECT_EQ(readFile(dir.file(kept)), "my own edit\n");
  EXPECT_NE(r.out.find("Kept " + stem + ".lta as " + kept + ": it was changed after korvex wrote it\n"),
            std::string::npos)
      << r.out;
}

// -o names a file korvex did not write (another model, a file of the
// user's): it is kept, not replaced with LTA text.
TEST(Update, OutputNamedWithOIsKeptWhenKorvexDidNotWriteIt) {
  TempDir dir;
  writeFile(dir.file("a.ltb"), model());
  setTime(dir.file("a.ltb"), anHourAgo());
  writeFile(dir.file("b.ltb"), text("another model\n"));
  RunResult r = runBinary({"a.ltb", "-o", "b.ltb"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Kept b.ltb as b.ltb.edited: korvex has no record of writing it\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(readFile(dir.file("b.ltb.edited")), "another model\n");
  EXPECT_TRUE(readTextFile(dir.file("b.ltb")).starts_with("(lt-model-0"));
  // Written by korvex now: replaced without a word.
  RunResult again = runBinary({"a.ltb", "-o", "b.ltb"}, "", dir.path());
  EXPECT_EQ(again.out.find("Kept "), std::string::npos) << again.out;
  EXPECT_FALSE(fileExists(dir.file("b.ltb.edited-2")));
}

// Two runs converting one folder at once: every output whole, every record
// entry there (a third run with -update finds them all up to date), nothing
// taken for an edit, no temporary file left.
TEST(Update, TwoRunsAtOnceLoseNoRecordEntry) {
  TempDir dir;
  fs::create_directories(dir.file("game"));
  constexpr int MODELS = 100;
  for (int i = 0; i < MODELS; ++i) writeFile(dir.file("game/m" + std::to_string(i) + ".ltb"), model());
  // Half the outputs are there already, so that both runs replace files too.
  ASSERT_EQ(runBinary({dir.file("game"), "-jobs", "4"}).status, 0);
  for (int i = 0; i < MODELS; i += 2) fs::remove(dir.file("game/m" + std::to_string(i) + ".lta"));
  {
    StartedBinary first({dir.file("game"), "-preview", "-jobs", "8"});
    StartedBinary second({dir.file("game"), "-preview", "-jobs", "1"});
    RunResult a = first.wait();
    RunResult b = second.wait();
    EXPECT_EQ(a.status, 0) << a.out;
    EXPECT_EQ(b.status, 0) << b.out;
    EXPECT_EQ(a.out.find("Kept "), std::string::npos) << a.out;
    EXPECT_EQ(b.out.find("Kept "), std::string::npos) << b.out;
  }
  const std::string expected = readTextFile(dir.file("game/m0.lta"));
  for (const auto& e : fs::directory_iterator(dir.file("game"))) {
    const std::string name = e.path().filename().string();
    EXPECT_FALSE(name.starts_with(".kvx")) << name;
    EXPECT_EQ(name.find(".edited"), std::string::npos) << name;
    if (name.ends_with(".lta")) {
      EXPECT_EQ(readTextFile(e.path().string()), expected) << name;
    }
  }
  RunResult third = runBinary({dir.file("game"), "-preview", "-update"});
  EXPECT_EQ(third.status, 0) << third.out;
  EXPECT_TRUE(third.out.find("Converted: 0, Failed: 0, Skipped: 100\n") != std::string::npos) << third.out;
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
