// What a run may write, end to end: no output replaces an input or another
// output of the run, a link at a path korvex derives is replaced and never
// written through, the contact sheet and report belong to finished runs, and
// -o - leaves no temporary file behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "model/stop.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"
#include "support/terminal.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> model() { return exampleFileFor(EXAMPLE_PROFILE); }
std::string modelBytes() {
  std::vector<std::uint8_t> m = model();
  return std::string(m.begin(), m.end());
}
std::vector<std::uint8_t> text(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

bool isLink(const std::string& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}
bool isRegular(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

// No temporary file of korvex's (".kvx...tmp") anywhere below root.
bool noTempFiles(const std::string& root) {
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string name = e.path().filename().string();
    if (name.starts_with(".kvx") && name.ends_with(".tmp")) return false;
  }
  return true;
}

// Waits until ready() holds or the program has ended; whether it holds.
bool waitFor(const std::function<bool()>& ready, StartedBinary& program) {
  for (int i = 0; i < 20000 && program.running(); ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ready();
}

// The system's temporary folder of the korvex runs started while it lives
// (TMPDIR) is path.
class TemporaryFolderOfRuns {
 public:
  explicit TemporaryFolderOfRuns(const std::string& path) {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~TemporaryFolderOfRuns() {
    if (saved_) {
      setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  TemporaryFolderOfRuns(const TemporaryFolderOfRuns&) = delete;
  TemporaryFolderOfRuns& operator=(const TemporaryFolderOfRuns&) = delete;

 private:
  std::optional<std::string> saved_;
};

// Each clash of an output with an input or with another output: the model
// fails before it is read, or (the contact sheet, the report) the run is
// refused before anything is read or written.
TEST(OutputPlan, NoOutputReplacesAnInputOrAnotherOutput) {
  struct Row {
    const char* what;
    std::function<void(const TempDir&)> setup;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> lines;   // each in the output, on a line of its own
    std::string refusal;              // the run's refusal: the output ends with the banner and it
    std::vector<std::string> intact;  // files that keep the model's bytes
    std::vector<std::string> absent;
    std::vector<std::string> regular;  // written as regular files (not links)
    bool links = false;                // needs POSIX links (not through Wine)
  };
  auto models = [](std::vector<std::string> names) {
    return [names](const TempDir& dir) {
      for (const std::string& n : names) {
        fs::create_directories(fs::path(dir.file(n)).parent_path());
        writeFile(dir.file(n), model());
      }
    };
  };
  auto then = [](std::function<void(const TempDir&)> a, std::function<void(const TempDir&)> b) {
    return [a, b](const TempDir& dir) {
      a(dir);
      b(dir);
    };
  };
  const Row rows[] = {
      // An input named as korvex names its files is left out among several
      // inputs, so these clashes are made with hard links to inputs.
      {"the contact sheet on an input",
       then(models({"sheet.ltb", "b.ltb"}),
            [](const TempDir& dir) { fs::create_hard_link(dir.file("sheet.ltb"), dir.file("index.html")); }),
       {"sheet.ltb", "b.ltb", "-roe", "-preview"}, 4, {}, "The contact sheet ./index.html would replace the input sheet.ltb\n",
       {"index.html", "b.ltb"}, {"b.lta", "b.png", "sheet.lta"}, {}, true},
      {"a picture on another input",
       then(models({"m.ltb", "p.ltb"}),
            [](const TempDir& dir) { fs::create_hard_link(dir.file("p.ltb"), dir.file("m.png")); }),
       {"m.ltb", "p.ltb", "-preview"}, 5, {"FAILED m.ltb: m.png would replace the input p.ltb", "OK    p.ltb -> p.lta"},
       "", {"m.ltb", "m.png"}, {"m.lta"}, {}, true},
      {"the report on a model found in the folder", models({"game/a.ltb", "game/b.ltb"}),
       {"game", "-report", "game/a.ltb"}, 4, {}, underWine() ? "-report game/a.ltb would replace the input game\\a.ltb\n"
                   : "-report game/a.ltb would replace an input of this run\n", {"game/a.ltb"},
       {"game/a.lta", "game/b.lta"}, {}, false},
      {"the report on a dump", models({"game/a.ltb", "game/b.ltb"}),
       {"game", "-debug", "-report", "game/a.ltb_Bones.txt"}, 4, {},
       "-report game/a.ltb_Bones.txt would replace the _Bones.txt dump of " + shownPath("game/a.ltb") + "\n", {},
       {"game/a.lta", "game/a.ltb_Bones.txt"}, {}, false},
      {"the report on a console file", models({"game/a.ltb", "game/b.ltb"}),
       {"game", "-debug", "-report", "game/b.ltb_Console.txt"}, 4, {},
       "-report game/b.ltb_Console.txt would replace the _Console.txt file of " + shownPath("game/b.ltb") + "\n", {},
       {"game/b.lta", "game/b.ltb_Console.txt"}, {}, false},
      {"the report on the contact sheet", models({"game/a.ltb", "game/b.ltb"}),
       {"game", "-preview", "-report", "game/index.html"}, 4, {},
       "-report game/index.html would replace the contact sheet\n", {}, {"game/a.lta", "game/index.html"}, {}, false},
      {"-o on one of the model's own dumps", models({"m.ltb"}), {"m.ltb", "-debug", "-o", "m.ltb_Bones.txt"}, 4, {},
       "-o m.ltb_Bones.txt would replace the _Bones.txt dump of m.ltb\n", {"m.ltb"},
       {"m.ltb_Bones.txt", "m.ltb_Sockets.txt"}, {}, false},
      {"a dump on another input",
       then(models({"a.ltb", "b.ltb"}),
            [](const TempDir& dir) { fs::create_hard_link(dir.file("b.ltb"), dir.file("a.ltb_Bones.txt")); }),
       {"a.ltb", "b.ltb", "-debug"}, 5,
       {"FAILED a.ltb: a.ltb_Bones.txt would replace the input b.ltb", "OK    b.ltb -> b.lta"}, "",
       {"a.ltb_Bones.txt"}, {"a.lta", "a.ltb_Sockets.txt"}, {}, true},
      {"a console file on another input",
       then(models({"a.ltb", "b.ltb"}),
            [](const TempDir& dir) { fs::create_hard_link(dir.file("b.ltb"), dir.file("a.ltb_Console.txt")); }),
       {"a.ltb", "b.ltb", "-debug"}, 5, {"FAILED a.ltb: a.ltb_Console.txt would replace the input b.ltb"}, "",
       {"a.ltb_Console.txt"}, {"a.lta"}, {}, true},
      // A LOD's dump is named after its mesh: it cannot be planned, and is
      // skipped when it would replace a file of the run.
      {"a LOD's dump on another input",
       then(models({"m.ltb", "other.ltb"}),
            [](const TempDir& dir) { fs::create_hard_link(dir.file("other.ltb"), dir.file("m.ltb_Body_LOD1.txt")); }),
       {"m.ltb", "other.ltb", "-debug"}, 0, {"OK    m.ltb -> m.lta"}, "", {"m.ltb_Body_LOD1.txt"}, {},
       {"m.lta", "m.ltb_Body_LOD2.txt", "m.ltb_Gun_LOD1.txt"}, true},
      {"a LOD's dump that is a hard link to the input",
       then(models({"m.ltb"}),
            [](const TempDir& dir) { fs::create_hard_link(dir.file("m.ltb"), dir.file("m.ltb_Gun_LOD1.txt")); }),
       {"m.ltb", "-debug"}, 0, {"Finished Decompiling:   m.lta "}, "", {"m.ltb", "m.ltb_Gun_LOD1.txt"}, {},
       {"m.lta", "m.ltb_Body_LOD1.txt"}, true},
      // Outputs are replaced by rename, never written through: a hard link
      // between two of them is two files, each replaced on its own (the LTA
      // file that korvex did not write kept).
      {"the contact sheet a hard link to an LTA file of the run",
       then(models({"game/a.ltb", "game/b.ltb"}),
            [](const TempDir& dir) {
              writeFile(dir.file("game/a.lta"), text("(lt-model-0 old )\n"));
              fs::create_hard_link(dir.file("game/a.lta"), dir.file("game/index.html"));
            }),
       {"game", "-preview"}, 0,
       {"OK    a.ltb -> a.lta", "OK    b.ltb -> b.lta", "Kept a.lta as a.edited.lta: korvex has no record of writing it"},
       "", {}, {}, {"game/index.html", "game/a.lta", "game/a.edited.lta"}, true},
      {"two LTA files hard-linked (identical models, a dedup tool)",
       then(models({"game/a.ltb", "game/b.ltb"}),
            [](const TempDir& dir) {
              ASSERT_EQ(runBinary({dir.file("game")}).status, 0);
              fs::remove(dir.file("game/b.lta"));
              fs::create_hard_link(dir.file("game/a.lta"), dir.file("game/b.lta"));
            }),
       {"game"}, 0, {"OK    a.ltb -> a.lta", "OK    b.ltb -> b.lta"}, "", {}, {"game/a.edited.lta", "game/b.edited.lta"},
       {"game/a.lta", "game/b.lta"}, true},
      {"an output that is a hard link to an input",
       then(models({"game/a.ltb", "game/b.ltb"}),
            [](const TempDir& dir) { fs::create_hard_link(dir.file("game/a.ltb"), dir.file("game/b.lta")); }),
       {"game"}, 5, {"OK    a.ltb -> a.lta", "FAILED b.ltb: b.lta would replace the input a.ltb"}, "",
       {"game/a.ltb", "game/b.lta"}, {}, {}, true},
      {"an output that is a link to an input: the link is replaced",
       then(models({"game/a.ltb", "game/b.ltb"}),
            [](const TempDir& dir) { fs::create_symlink("a.ltb", dir.file("game/b.lta")); }),
       {"game"}, 0, {"OK    a.ltb -> a.lta", "OK    b.ltb -> b.lta"}, "", {"game/a.ltb"}, {}, {"game/b.lta"}, true},
      {"-o naming a link to the input: followed, so refused",
       then(models({"m.ltb"}), [](const TempDir& dir) { fs::create_symlink("m.ltb", dir.file("link.lta")); }),
       {"m.ltb", "-o", "link.lta"}, 4, {}, "Output would overwrite the input file: link.lta\n", {"m.ltb"}, {}, {},
       true},
      {"-report naming a link to the input: followed, so refused",
       then(models({"m.ltb"}), [](const TempDir& dir) { fs::create_symlink("m.ltb", dir.file("r.json")); }),
       {"m.ltb", "-report", "r.json"}, 4, {}, "Output would overwrite the input file: r.json\n", {"m.ltb"}, {"m.lta"},
       {}, true},
      {"below -out, a folder on the way that is a link",
       then(models({"game/sub/a.ltb", "game/b.ltb"}),
            [](const TempDir& dir) {
              fs::create_directories(dir.file("elsewhere"));
              fs::create_directories(dir.file("out"));
              fs::create_directory_symlink("../elsewhere", dir.file("out/sub"));
            }),
       {"game", "-out", "out"}, 5,
       {"OK    b.ltb -> out/b.lta", "FAILED sub/a.ltb: out/sub/a.lta: a folder on the way is a symbolic link"}, "",
       {}, {"elsewhere/a.lta"}, {"out/b.lta"}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.links && underWine()) continue;  // links of Linux do not reach korvex.exe through Wine
    TempDir dir;
    row.setup(dir);
    RunResult r = runBinary(row.args, "", dir.path());
    EXPECT_EQ(r.status, row.status) << r.out;
    for (const std::string& line : row.lines) EXPECT_NE(r.out.find("\n" + line + "\n"), std::string::npos) << line;
    if (!row.refusal.empty()) {
      EXPECT_EQ(r.out, "korvex - LTB to LTA model converter\n" + std::string(ERROR_BANNER) + row.refusal);
    }
    for (const std::string& f : row.intact) EXPECT_EQ(readFile(dir.file(f)), modelBytes()) << f;
    for (const std::string& f : row.absent) EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file(f)))) << f;
    for (const std::string& f : row.regular) EXPECT_TRUE(isRegular(dir.file(f))) << f;
  }
}

// A game folder with planted links, converted in place: every link at a
// path korvex derives (LTA file, picture, contact sheet, dumps, console file)
// is replaced by the file, and nothing it led to changes.
TEST(OutputLinks, PlantedLinksAreReplacedNeverWrittenThrough) {
  if (underWine()) GTEST_SKIP() << "links of Linux do not reach korvex.exe through Wine";
  // The dumps and console file of a clean run, to hold the replaced ones against.
  TempDir clean;
  fs::create_directories(clean.file("game"));
  for (const char* name : {"m.ltb", "n.ltb", "other.ltb"}) writeFile(clean.file("game/" + std::string(name)), model());
  ASSERT_EQ(runBinary({"game", "-debug", "-preview"}, "", clean.path()).status, 0);

  const struct {
    std::vector<std::string> args;
    std::vector<std::string> linked;  // the planted links that the run writes
  } rows[] = {
      {{"game", "-debug", "-preview"},
       {"m.lta", "index.html", "n.ltb_Bones.txt", "n.lta", "m.png", "m.ltb_Body_LOD1.txt", "m.ltb_Sockets.txt",
        "m.ltb_Animations.txt", "n.ltb_Console.txt"}},
      {{"game/m.ltb", "-debug", "-preview"},
       {"m.lta", "m.png", "m.ltb_Body_LOD1.txt", "m.ltb_Sockets.txt", "m.ltb_Animations.txt"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[0]);
    TempDir dir;
    fs::create_directories(dir.file("game"));
    for (const char* name : {"m.ltb", "n.ltb", "other.ltb"}) writeFile(dir.file("game/" + std::string(name)), model());
    const std::pair<const char*, const char*> links[] = {
        {"m.lta", "../victim1.txt"},
        {"index.html", "../victim2.txt"},
        {"n.ltb_Bones.txt", "../victim3.txt"},
        {"n.lta", "other.ltb"},
        {"m.png", "../victim4.txt"},
        {"m.ltb_Body_LOD1.txt", "../victim5.txt"},
        {"m.ltb_Sockets.txt", "../victim6.txt"},
        {"m.ltb_Animations.txt", "../victim7.txt"},
        {"n.ltb_Console.txt", "../victim8.txt"},
    };
    for (int i = 1; i <= 8; ++i) writeFile(dir.file("victim" + std::to_string(i) + ".txt"), text("victim\n"));
    for (const auto& [name, target] : links) fs::create_symlink(target, dir.file("game/" + std::string(name)));

    RunResult r = runBinary(row.args, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    for (int i = 1; i <= 8; ++i) {
      EXPECT_EQ(readFile(dir.file("victim" + std::to_string(i) + ".txt")), "victim\n") << i;
    }
    for (const char* name : {"m.ltb", "n.ltb", "other.ltb"}) {
      EXPECT_EQ(readFile(dir.file("game/" + std::string(name))), modelBytes()) << name;
    }
    for (const std::string& name : row.linked) {
      EXPECT_TRUE(isRegular(dir.file("game/" + name))) << name;
      if (name.ends_with(".txt") && name != "n.ltb_Console.txt") {
        EXPECT_EQ(readFile(dir.file("game/" + name)), readFile(clean.file("game/" + name))) << name;
      }
    }
    for (const auto& [name, target] : links) {
      bool written = std::find(row.linked.begin(), row.linked.end(), name) != row.linked.end();
      if (!written) {
        EXPECT_TRUE(isLink(dir.file("game/" + std::string(name)))) << name;
      }
    }
  }
}

// A pipe at the path of a dump or a console file is never replaced: the
// dump is skipped, as one that cannot be created, and the model converts.
TEST(OutputPipes, PipesAtDumpPathsStay) {
  if (underWine()) GTEST_SKIP() << "POSIX pipes do not reach korvex.exe through Wine";
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> pipes;
    std::string written;  // a dump that is still written
  } rows[] = {
      {{"game", "-debug"}, {"m.ltb_Bones.txt", "m.ltb_Body_LOD1.txt", "n.ltb_Console.txt"}, "m.ltb_Sockets.txt"},
      {{"game/m.ltb", "-debug"}, {"m.ltb_Bones.txt", "m.ltb_Gun_LOD1.txt"}, "m.ltb_Body_LOD2.txt"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[0]);
    TempDir dir;
    fs::create_directories(dir.file("game"));
    for (const char* name : {"m.ltb", "n.ltb"}) writeFile(dir.file("game/" + std::string(name)), model());
    for (const std::string& name : row.pipes) ASSERT_EQ(mkfifo(dir.file("game/" + name).c_str(), 0644), 0) << name;
    RunResult r = runBinary(row.args, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    for (const std::string& name : row.pipes) {
      std::error_code ec;
      EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir.file("game/" + name), ec))) << name;
    }
    EXPECT_TRUE(isRegular(dir.file("game/" + row.written)));
    EXPECT_TRUE(isRegular(dir.file("game/m.lta")));
  }
}

// An interrupt before the run's last step leaves no contact sheet and no
// report (and no temporary file); once the sheet is written, the run ends
// as it would have, with its report.
TEST(OutputInterrupt, TheSheetAndReportBelongToAFinishedRun) {
  if (underWine()) GTEST_SKIP() << "POSIX signals; korvex.exe gets console events instead, which cannot be sent from here";
  {
    SCOPED_TRACE("during the conversions");
    TModel m = exampleModel();
    m.meshes[1].lods[0] = simpleLod(1, 30000, 30000);
    TempDir dir;
    fs::create_directories(dir.file("game"));
    // One at a time: the signal comes while the first of them is written.
    for (int i = 0; i < 12; ++i) writeFile(dir.file("game/m" + std::to_string(i) + ".ltb"), buildLtb(m, P_ROE));
    StartedBinary program({dir.file("game"), "-preview", "-jobs", "1", "-report", dir.file("r.json")});
    ASSERT_TRUE(waitFor([&] { return !noTempFiles(dir.path()); }, program));
    program.signal(SIGTERM);
    RunResult r = program.wait();
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.out;
    EXPECT_FALSE(fileExists(dir.file("game/index.html")));
    EXPECT_FALSE(fileExists(dir.file("r.json")));
    EXPECT_TRUE(noTempFiles(dir.path()));
  }
  {
    SCOPED_TRACE("right after the contact sheet is written");
    // The output up to the "Contact sheet:" line fills the pipe exactly, so
    // the run waits on that line with the sheet written and the report not.
    const std::size_t pipe = 4096;
    const std::size_t banner = std::string("korvex - LTB to LTA model converter\n").size();
    // Each "OK    NAME -> NAME.lta" line: 11 bytes and the name twice.
    const std::size_t lines = 16;
    ASSERT_EQ((pipe - banner - 11 * lines) % 2, 0u);
    std::size_t nameBytes = (pipe - banner - 11 * lines) / 2;
    TempDir dir;
    fs::create_directories(dir.file("game"));
    for (std::size_t i = 0; i < lines; ++i) {
      std::size_t length = i + 1 < lines ? nameBytes / lines : nameBytes - (lines - 1) * (nameBytes / lines);
      std::string name = std::string(length - 4, static_cast<char>('a' + i)) + ".ltb";
      writeFile(dir.file("game/" + name), model());
    }
    StartedBinary program({dir.file("game"), "-preview", "-report", dir.file("r.json")}, pipe);
    ASSERT_TRUE(waitFor([&] { return fileExists(dir.file("game/index.html")); }, program));
    EXPECT_FALSE(fileExists(dir.file("r.json")));
    program.signal(SIGTERM);
    RunResult r = program.wait();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("Contact sheet: "), pipe) << r.out;
    EXPECT_TRUE(r.out.ends_with("Converted: 16, Failed: 0\n")) << r.out;
    EXPECT_TRUE(readFile(dir.file("r.json")).starts_with("[\n"));
    EXPECT_TRUE(noTempFiles(dir.path()));
  }
}

// -o - writes the document to a temporary file in the system's temporary
// folder and copies it to standard output once complete: standard output gets
// the bytes of the LTA file, or nothing when the model stops while it is
// written, and the folder keeps no file either way. A temporary folder that
// does not exist is the LTA file's write failure.
TEST(OutputStandardOutput, ThroughATemporaryFileThatIsRemoved) {
  TModel runaway = exampleModel();
  runaway.bones.back().childCount = 3;  // read, but the writer stops on the bone tree
  struct Row {
    const char* what;
    std::vector<std::uint8_t> ltb;
    bool stops;
  };
  const Row rows[] = {{"converts", model(), false}, {"stops while it is written", buildLtb(runaway, P_ROE), true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir, temporary;
    writeFile(dir.file("m.ltb"), row.ltb);
    const RunResult toFile = runBinary({"m.ltb", "-roe", "-o", "x.lta"}, "", dir.path());
    ASSERT_EQ(toFile.status != 0, row.stops) << toFile.out;
    // korvex.exe takes its temporary folder from Wine's registry; TMPDIR is
    // Wine's own.
    std::optional<TemporaryFolderOfRuns> folder;
    if (!underWine()) folder.emplace(temporary.path());
    const RunResult r = runBinary({"m.ltb", "-roe", "-o", "-"}, "", dir.path());
    EXPECT_EQ(r.status, toFile.status) << r.err;
    EXPECT_TRUE(r.out == (row.stops ? std::string() : readTextFile(dir.file("x.lta"))));
    EXPECT_EQ(temporary.list(), std::vector<std::string>{});
  }
  if (underWine()) return;
  TempDir dir;
  writeFile(dir.file("m.ltb"), model());
  TemporaryFolderOfRuns folder(dir.file("none"));
  const RunResult r = runBinary({"m.ltb", "-roe", "-o", "-"}, "", dir.path());
  EXPECT_EQ(r.status, EXIT_WRITE_FAILED);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Could not write the LTA file: the temporary folder: "), std::string::npos) << r.err;
  EXPECT_EQ(dir.list(), std::vector<std::string>{"m.ltb"});
}

// An interrupt of -o - removes its temporary file, whether it comes while the
// document is written there or while it is copied to standard output (here a
// pipe that is not read, which holds the copy).
TEST(OutputInterrupt, TheTemporaryFileOfStandardOutputIsRemoved) {
  if (underWine()) GTEST_SKIP() << "POSIX signals; korvex.exe gets console events instead, which cannot be sent from here";
  TModel m = exampleModel();
  m.meshes[1].lods[0] = simpleLod(1, 30000, 30000);
  struct Row {
    const char* what;
    bool afterTheFirstBytes;  // else as soon as the temporary file exists
  };
  for (const Row row : {Row{"once the temporary file exists", false}, Row{"once the copy has begun", true}}) {
    SCOPED_TRACE(row.what);
    TempDir dir, temporary;
    writeFile(dir.file("m.ltb"), buildLtb(m, P_ROE));
    TemporaryFolderOfRuns folder(temporary.path());
    StartedBinary program({dir.file("m.ltb"), "-roe", "-o", "-"}, 4096);
    if (row.afterTheFirstBytes) {
      ASSERT_TRUE(program.readUntil("(lt-model-0").starts_with("(lt-model-0"));
    } else {
      ASSERT_TRUE(waitFor([&] { return !noTempFiles(temporary.path()); }, program));
    }
    program.signal(SIGTERM);
    RunResult r = program.wait();
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(temporary.list(), std::vector<std::string>{});
  }
}

// With -o - the console text is on standard error, and standard output holds
// the document alone: an interrupt in the middle of the save ends the open
// line and tells the interrupt on standard error (a log: "korvex:
// interrupted" on a line of its own; a terminal: the line end alone), and
// writes nothing to standard output.
TEST(OutputInterrupt, StandardOutputGetsNothingAndStandardErrorTellsIt) {
  if (underWine()) GTEST_SKIP() << "POSIX signals; korvex.exe gets console events instead, which cannot be sent from here";
  // An animation whose save takes a while: its progress line stays open.
  TModel m = exampleModel();
  TAnimation& idle = m.animations[0];
  idle.keyframes.assign(100000, TKeyframe{});
  for (std::uint32_t k = 0; k < idle.keyframes.size(); ++k) idle.keyframes[k].time = k;
  for (TTrack& track : idle.tracks) {
    track.positions.assign(idle.keyframes.size(), {0.0f, 1.0f, 0.0f});
    track.rotations.assign(idle.keyframes.size(), {0.0f, 0.0f, 0.0f, 1.0f});
  }
  for (TAnimation& a : m.animations) a.tracks.resize(trackSlots(static_cast<std::uint16_t>(m.bones.size()), P_ROE) - 1, a.tracks.front());
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "standard error a terminal" : "standard error a log");
    TempDir dir, temporary;
    writeFile(dir.file("m.ltb"), buildLtb(m, P_ROE));
    TemporaryFolderOfRuns folder(temporary.path());
    const std::vector<std::string> args = {dir.file("m.ltb"), "-roe", "-o", "-"};
    std::string document, error;
    int status = 0;
    if (terminal) {
      StartedOnTerminal program(args, "", dir.file("out.lta"));
      program.readUntil("Saving...Animation: 1 of 2");
      program.signal(SIGINT);
      RunResult r = program.wait();
      status = r.status;
      error = r.out;
      document = readFile(dir.file("out.lta"));
    } else {
      StartedBinary program(args, 0, {}, dir.file("err.txt"));
      ASSERT_TRUE(waitFor([&] { return !noTempFiles(temporary.path()); }, program));
      program.signal(SIGINT);
      RunResult r = program.wait();
      status = r.status;
      document = r.out;
      error = readFile(dir.file("err.txt"));
    }
    EXPECT_EQ(status, 128 + SIGINT);
    EXPECT_EQ(document, "");
    ASSERT_TRUE(error.ends_with("\n")) << testing::PrintToString(error);
    if (!terminal) {
      EXPECT_TRUE(error.ends_with("\nkorvex: interrupted\n")) << testing::PrintToString(error);
    }
    EXPECT_EQ(temporary.list(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace korvex::test
