// The command line as users type it, end to end: help and version, where the
// output goes (-o, -out), several inputs, -quiet.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "model/stop.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

const std::string BANNER = "korvex - LTB to LTA model converter\n";
// The end-of-file stop's message as a FAILED line ends with it.
const std::string END_OF_FILE_TEXT(END_OF_FILE_MESSAGE);

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Every file below folder, relative and sorted.
std::vector<std::string> filesBelow(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), folder).generic_string());
  }
  return sorted(out);
}

std::vector<std::uint8_t> model() { return exampleFileFor(EXAMPLE_PROFILE); }
// Runs into the end of the file under every layout.
std::vector<std::uint8_t> junk() { return std::vector<std::uint8_t>(30, 7); }

// The LTA file and dumps of the default run, beside the input.
struct Reference {
  TempDir dir;
  std::string lta;
  std::vector<std::string> dumps;  // file names
  Reference(const std::vector<std::string>& extra = {}) {
    writeFile(dir.file("m.ltb"), model());
    std::vector<std::string> args = {dir.file("m.ltb")};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = runBinary(args);
    EXPECT_EQ(r.status, 0) << r.out;
    lta = readTextFile(dir.file("m.lta"));
    for (const std::string& name : dir.list()) {
      if (name != "m.ltb" && name != "m.lta") dumps.push_back(name);
    }
  }
  std::string dump(const std::string& name) const { return readTextFile(dir.file(name)); }
};

TEST(Help, HelpAndVersionEndAtOnce) {
  std::string usage = "Invaild Usage!\nkorvex.exe [M] [T] [O] \n";
  for (const char* word : {"-h", "--help"}) {
    SCOPED_TRACE(word);
    RunResult r = runBinary({word}, "x\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with(BANNER + usage)) << r.out;
    EXPECT_NE(r.out.find("\t \"-debug\" turns file debugging on \n\nkorvex options:\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Press Any Key"), std::string::npos);
    for (const char* option : {"-auto", "-jobs N", "-o PATH", "-out DIR", "-quiet", "--version"}) {
      EXPECT_NE(r.out.find(std::string("\n  ") + option), std::string::npos) << option;
    }
  }
  RunResult v = runBinary({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, std::string("korvex ") + KORVEX_VERSION + "\n");
  // More input than a pipe holds, never read: korvex ends all the same.
  v = runBinary({"--version"}, std::string(1 << 20, 'x'));
  EXPECT_EQ(v.status, 0);
  std::string n = KORVEX_VERSION;
  EXPECT_EQ(std::count(n.begin(), n.end(), '.'), 2) << n;
}

TEST(Help, OnlyAsTheFirstArgument) {
  TempDir dir;
  writeFile(dir.file("--help"), model());
  writeFile(dir.file("m.ltb"), model());
  // A file called "--help" is reached through its folder.
  RunResult file = runBinary({"./--help"}, "", dir.path());
  EXPECT_EQ(file.status, 0) << file.out;
  EXPECT_TRUE(file.out.starts_with(BANNER + "Trying to Open: ./--help as a ")) << file.out;
  RunResult later = runBinary({"m.ltb", "--help", "--version", "-h"}, "", dir.path());
  EXPECT_EQ(later.status, 0) << later.out;
  EXPECT_NE(later.out.find("Unknown Argument: --help, Ignoring\nUnknown Argument: --version, Ignoring\n"
                           "Unknown Argument: -h, Ignoring\n"),
            std::string::npos)
      << later.out;
}

TEST(OutputPlace, OAndOutWriteTheDefaultRunsFilesElsewhere) {
  Reference plain, debug({"-debug"});
  ASSERT_FALSE(debug.dumps.empty());
  struct Case {
    std::vector<std::string> options;
    std::string lta;       // below the run's folder
    std::string dumpFolder;  // "" without -debug
  } cases[] = {
      {{"-o", "out/new/gun.lta"}, "out/new/gun.lta", ""},
      {{"-o", "gun.txt"}, "gun.txt", ""},
      {{"-debug", "-o", "out/gun.lta"}, "out/gun.lta", "out"},
      {{"-out", "o"}, "o/m.lta", ""},
      {{"-out", "deep/er/"}, "deep/er/m.lta", ""},
      {{"-out", "o", "-debug"}, "o/m.lta", "o"},
      // The later of two values counts, as with every option.
      {{"-out", "x", "-out", "o"}, "o/m.lta", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + c.options[1] + " " + c.options.back());
    TempDir run;
    fs::create_directories(run.file("in"));
    writeFile(run.file("in/m.ltb"), model());
    std::vector<std::string> args = {"in/m.ltb"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = runBinary(args, "", run.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.out.ends_with("Finished Decompiling:   " + c.lta + " \n \n")) << r.out;
    EXPECT_TRUE(readTextFile(run.file(c.lta)) == plain.lta);
    // Nothing beside the input.
    EXPECT_EQ(filesBelow(run.file("in")), std::vector<std::string>{"m.ltb"});
    std::vector<std::string> written = {c.lta};
    if (!c.dumpFolder.empty()) {
      for (const std::string& name : debug.dumps) {
        std::string at = c.dumpFolder + "/" + name;
        written.push_back(at);
        EXPECT_TRUE(fileExists(run.file(at)) && readTextFile(run.file(at)) == debug.dump(name)) << at;
      }
    }
    std::vector<std::string> all = filesBelow(run.path());
    all.erase(std::find(all.begin(), all.end(), "in/m.ltb"));
    EXPECT_EQ(all, sorted(written));
  }
}

TEST(OutputPlace, BadValuesStopBeforeReading) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"m.ltb", "-o"}, "-o needs the path of the LTA file after it"},
      {{"m.ltb", "-out"}, "-out needs a folder after it"},
      {{"m.ltb", "-o", ""}, "-o needs the path of the LTA file after it"},
      {{"m.ltb", "-o", "folder"}, "-o folder is a folder; give the path of the LTA file, or use -out DIR"},
      // Only a folder can be meant, whether or not it exists: nothing is created.
      {{"m.ltb", "-o", "folder/"}, "-o folder/ is a folder; give the path of the LTA file, or use -out DIR"},
      {{"m.ltb", "-o", "newdir/"}, "-o newdir/ is a folder; give the path of the LTA file, or use -out DIR"},
      {{"m.ltb", "-o", "newdir/sub/."}, "-o newdir/sub/. is a folder; give the path of the LTA file, or use -out DIR"},
      {{"folder", "-o", "x.lta"}, "-o writes the LTA file of one model; for a folder or several models use -out DIR"},
      {{"m.ltb", "n.ltb", "-o", "x.lta"},
       "-o writes the LTA file of one model; for a folder or several models use -out DIR"},
      {{"m.ltb", "-out", "n.ltb"}, "-out n.ltb is not a folder"},
      {{"m.ltb", "-bad", "-out"}, "-out needs a folder after it"},
      {{"m.ltb", "-report"}, "-report needs the path of the report file after it"},
      {{"m.ltb", "-report", ""}, "-report needs the path of the report file after it"},
      {{"m.ltb", "-o", "x.lta", "-out", "o"}, "-o and -out cannot be used together"},
      // A bad count is an error, even when it names a file (it is no input then).
      {{"m.ltb", "-jobs"}, "-jobs needs a whole number from 1 to 1024 after it"},
      {{"m.ltb", "-jobs", "0"}, "-jobs needs a whole number from 1 to 1024 after it"},
      {{"m.ltb", "-jobs", "n.ltb"}, "-jobs needs a whole number from 1 to 1024 after it"},
      {{"m.ltb", "-jobs", "1025"}, "-jobs needs a whole number from 1 to 1024 after it"},
      {{"m.ltb", "-jobs", "-1"}, "-jobs needs a whole number from 1 to 1024 after it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    fs::create_directories(dir.file("folder"));
    writeFile(dir.file("folder/f.ltb"), model());
    writeFile(dir.file("m.ltb"), model());
    writeFile(dir.file("n.ltb"), model());
    RunResult r = runBinary(c.args, "", dir.path());
    EXPECT_EQ(r.status, 1);
    std::string unknown = c.args[1] == "-bad" ? "Unknown Argument: -bad, Ignoring\n" : "";
    EXPECT_EQ(r.out, BANNER + unknown + c.message + "\n");
    EXPECT_EQ(filesBelow(dir.path()), (std::vector<std::string>{"folder/f.ltb", "m.ltb", "n.ltb"}));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"folder", "m.ltb", "n.ltb"}));
  }
}

TEST(OutputPlace, NeverOntoTheInput) {
  struct Case {
    std::string input;
    std::vector<std::string> options;
    std::string output;
  } cases[] = {
      {"m.ltb", {"-o", "m.ltb"}, "m.ltb"},
      {"m.ltb", {"-o", "./m.ltb"}, "./m.ltb"},
      {"m.lta", {"-out", "."}, "./m.lta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    TempDir dir;
    writeFile(dir.file(c.input), model());
    std::vector<std::string> args = {c.input};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = runBinary(args, "", dir.path());
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(r.out.ends_with("Output would overwrite the input file: " + c.output + "\n")) << r.out;
    std::vector<std::uint8_t> bytes = model();
    EXPECT_EQ(readFile(dir.file(c.input)), std::string(bytes.begin(), bytes.end()));
  }
}

// A link given as an output is followed: the file it names is replaced and the
// link stays. A pipe (or a device) is never replaced by a file of the run.
TEST(OutputPlace, LinksAreFollowedAndPipesNeverReplaced) {
  namespace fs = std::filesystem;
  if (underWine()) GTEST_SKIP() << "links and pipes of Linux do not reach korvex.exe through Wine";
  TempDir dir;
  writeFile(dir.file("m.ltb"), model());
  ASSERT_EQ(runBinary({"m.ltb", "-o", "plain.lta"}, "", dir.path()).status, 0);
  const std::string plain = readFile(dir.file("plain.lta"));

  fs::create_directories(dir.file("real"));
  writeFile(dir.file("real/m.lta"), junk());
  fs::create_symlink("real/m.lta", dir.file("link.lta"));
  RunResult r = runBinary({"m.ltb", "-o", "link.lta"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.file("link.lta"))));
  EXPECT_EQ(readFile(dir.file("real/m.lta")), plain);

  ASSERT_EQ(mkfifo(dir.file("pipe.lta").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(dir.file("pipe.json").c_str(), 0644), 0);
  r = runBinary({"m.ltb", "-o", "pipe.lta"}, "", dir.path());
  EXPECT_EQ(r.status, 4);
  EXPECT_TRUE(r.out.ends_with("Could not write the LTA file: pipe.lta: it is not a regular file\n")) << r.out;
  r = runBinary({"m.ltb", "-o", "other.lta", "-report", "pipe.json"}, "", dir.path());
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.out.find("pipe.json: it is not a regular file"), std::string::npos) << r.out;
  for (const char* name : {"pipe.lta", "pipe.json"}) {
    EXPECT_TRUE(fs::is_fifo(fs::status(dir.file(name)))) << name;
  }
}

// Root writes into read-only folders, so a test run as root starts korvex
// as nobody, with the folder it writes into opened up for that.
TEST(OutputPlace, OutConvertsAReadOnlyFolder) {
  if (underWine()) GTEST_SKIP() << "file modes of Linux do not reach korvex.exe through Wine";
  std::vector<std::string> prefix;
  if (geteuid() == 0) {
    if (!fileExists("/usr/bin/setpriv")) GTEST_SKIP() << "running as root and setpriv is missing";
    prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  Reference plain;
  TempDir dir;
  fs::create_directories(dir.file("game/sub"));
  fs::create_directories(dir.file("out"));
  writeFile(dir.file("game/a.ltb"), model());
  writeFile(dir.file("game/sub/b.ltb"), model());
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(dir.file("out"), fs::perms::all);
  for (const char* folder : {"game", "game/sub"}) {
    fs::permissions(dir.file(folder), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  }
  auto run = [&](const std::vector<std::string>& args) {
    return prefix.empty() ? runBinary(args) : runBinaryAfter(prefix, args);
  };
  RunResult beside = run({dir.file("game/a.ltb")});
  EXPECT_EQ(beside.status, 4) << beside.out;  // the reason why the option exists

  RunResult one = run({dir.file("game/a.ltb"), "-out", dir.file("out/one")});
  EXPECT_EQ(one.status, 0) << one.out;
  RunResult all = run({dir.file("game"), "-out", dir.file("out/all"), "-debug", "-jobs", "2"});
  EXPECT_EQ(all.status, 0) << all.out;
  std::vector<std::string> got = lines(all.out);
  ASSERT_EQ(got.size(), 4u) << all.out;
  EXPECT_EQ(sorted(std::vector<std::string>(got.begin() + 1, got.end() - 1)),
            (std::vector<std::string>{"OK    a.ltb -> " + dir.file("out/all/a.lta"),
                                      "OK    sub/b.ltb -> " + dir.file("out/all/sub/b.lta")}));
  fs::permissions(dir.file("game"), fs::perms::all);
  fs::permissions(dir.file("game/sub"), fs::perms::all);
  EXPECT_EQ(filesBelow(dir.file("game")), (std::vector<std::string>{"a.ltb", "sub/b.ltb"}));
  EXPECT_TRUE(readTextFile(dir.file("out/one/a.lta")) == plain.lta);
  EXPECT_TRUE(readTextFile(dir.file("out/all/sub/b.lta")) == plain.lta);
  EXPECT_TRUE(fileExists(dir.file("out/all/sub/b.ltb_Console.txt")));
  EXPECT_TRUE(fileExists(dir.file("out/all/sub/b.ltb_Bones.txt")));
}

TEST(SeveralInputs, EachNamedFileAndFolderInTheOrderGiven) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> out;  // after the banner, in order (one job at a time)
  } cases[] = {
      {{"b.ltb", "dir", "missing.ltb", "a.ltb", "-jobs", "1"},
       0,
       {"Unknown Argument: missing.ltb, Ignoring", "OK    b.ltb -> b.lta", "OK    dir/x.ltb -> dir/x.lta",
        "OK    dir/y/z.LTB -> dir/y/z.lta", "OK    a.ltb -> a.lta", "Converted: 4, Failed: 0"}},
      // A file named explicitly converts whatever its name; a later word that begins with "-" is an option.
      {{"notes.bin", "bad.ltb", "-jobs", "1", "-tron"},
       5,
       {"OK    notes.bin -> notes.lta", "FAILED bad.ltb: " + END_OF_FILE_TEXT, "Converted: 1, Failed: 1", "Failed:", "bad.ltb"}},
      // The same model twice, or through its folder: the first writes it.
      {{"dir/x.ltb", "dir", "./dir/x.ltb", "-jobs", "1"},
       5,
       {"OK    dir/x.ltb -> dir/x.lta", "FAILED dir/x.ltb: dir/x.ltb already writes dir/x.lta",
        "OK    dir/y/z.LTB -> dir/y/z.lta", "FAILED ./dir/x.ltb: dir/x.ltb already writes dir/x.lta",
        "Converted: 2, Failed: 2", "Failed:", "dir/x.ltb", "./dir/x.ltb"}},
      {{"empty", "empty"}, 1, {"No .ltb file found in empty, empty"}},
      // -out puts a file's LTA under its name and a folder's under its relative path.
      {{"a.ltb", "dir", "-out", "o", "-jobs", "1"},
       0,
       {"OK    a.ltb -> o/a.lta", "OK    dir/x.ltb -> o/x.lta", "OK    dir/y/z.LTB -> o/y/z.lta",
        "Converted: 3, Failed: 0"}},
  };
  Reference plain, tron({"-tron"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    TempDir run;
    fs::create_directories(run.file("dir/y"));
    fs::create_directories(run.file("empty"));
    for (const char* name : {"a.ltb", "b.ltb", "notes.bin", "dir/x.ltb", "dir/y/z.LTB"}) writeFile(run.file(name), model());
    writeFile(run.file("bad.ltb"), junk());
    RunResult r = runBinary(c.args, "", run.path());
    EXPECT_EQ(r.status, c.status) << r.out;
    std::vector<std::string> expected = {BANNER.substr(0, BANNER.size() - 1)};
    expected.insert(expected.end(), c.out.begin(), c.out.end());
    EXPECT_EQ(lines(r.out), expected);
    for (const std::string& line : c.out) {
      if (!line.starts_with("OK ")) continue;
      std::string lta = line.substr(line.find(" -> ") + 4);
      EXPECT_TRUE(readTextFile(run.file(lta)) == (c.args.back() == "-tron" ? tron.lta : plain.lta)) << lta;
    }
  }
}

TEST(Quiet, OnlyWhatWentWrongAndTheLastLine) {
  const std::string stop(ERROR_BANNER);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"m.ltb", "-quiet"}, 0, "Finished Decompiling:   m.lta \n"},
      {{"m.ltb", "-quiet", "-auto", "-debug", "-nope"}, 0,
       "Unknown Argument: -nope, Ignoring\nFinished Decompiling:   m.lta \n"},
      {{"m.ltb", "-quiet", "-o", "q/m.lta"}, 0, "Finished Decompiling:   q/m.lta \n"},
      {{"bad.ltb", "-quiet"}, 3, stop},
      // Nothing else names the model: the stop does.
      {{"missing.ltb", "-quiet"}, 1,
       "Failed!... Closing\nmissing.ltb: Could not open missing.ltb: No such file or directory\n"},
      {{"m.ltb", "-quiet", "-o"}, 1, "-o needs the path of the LTA file after it\n"},
      {{"dir", "-quiet", "-jobs", "1"}, 5,
       "FAILED bad.ltb: " + END_OF_FILE_TEXT + "\nConverted: 1, Failed: 1\nFailed:\nbad.ltb\n"},
      // A model converted incomplete is a warning, not a success to hide.
      {{"cutdir", "-quiet", "-jobs", "1"}, 0, "OK    cut.ltb -> cut.lta (incomplete)\nConverted: 2, Failed: 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    TempDir run;
    fs::create_directories(run.file("dir"));
    writeFile(run.file("m.ltb"), model());
    writeFile(run.file("bad.ltb"), junk());
    writeFile(run.file("dir/m.ltb"), model());
    writeFile(run.file("dir/bad.ltb"), junk());
    std::vector<std::uint8_t> cut = model();
    cut.pop_back();
    fs::create_directories(run.file("cutdir"));
    writeFile(run.file("cutdir/m.ltb"), model());
    writeFile(run.file("cutdir/cut.ltb"), cut);
    RunResult r = runBinary(c.args, "", run.path());
    EXPECT_EQ(r.status, c.status);
    if (c.status == 3) {
      EXPECT_TRUE(r.out.starts_with(stop + "bad.ltb: ") && r.out.ends_with(std::string(ERROR_HINT))) << r.out;
    } else {
      EXPECT_EQ(r.out, c.out);
    }
  }
  // The files are those of a run without -quiet.
  Reference debug({"-debug"});
  TempDir run;
  writeFile(run.file("m.ltb"), model());
  ASSERT_EQ(runBinary({run.file("m.ltb"), "-debug", "-quiet"}).status, 0);
  for (const std::string& name : debug.dumps) EXPECT_TRUE(readTextFile(run.file(name)) == debug.dump(name)) << name;
  EXPECT_TRUE(readTextFile(run.file("m.lta")) == debug.lta);
}

// Windows paths: "\" separators and drive letters (Wine's Z: is the Linux root).
TEST(OutputPlace, WindowsPaths) {
  if (!underWine()) GTEST_SKIP() << "Windows paths, for korvex.exe under Wine";
  Reference plain, debug({"-debug"});
  auto windowsPath = [](std::string p) {
    std::replace(p.begin(), p.end(), '/', '\\');
    return "Z:" + p;
  };
  TempDir run;
  writeFile(run.file("m.ltb"), model());
  struct Case {
    std::vector<std::string> options;
    std::string lta;  // below the run's folder
    bool dumps;
  } cases[] = {
      {{"-o", "out\\m.lta"}, "out/m.lta", false},
      {{"-o", windowsPath(run.file("drive/g.lta")), "-debug"}, "drive/g.lta", true},
      {{"-out", "tree\\sub"}, "tree/sub/m.lta", false},
      {{"-out", windowsPath(run.file("dout")) + "\\", "-debug"}, "dout/m.lta", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[1]);
    std::vector<std::string> args = {"m.ltb"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = runBinary(args, "", run.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(readTextFile(run.file(c.lta)) == plain.lta);
    std::string folder = c.lta.substr(0, c.lta.rfind('/') + 1);
    for (const std::string& name : debug.dumps) {
      EXPECT_EQ(fileExists(run.file(folder + name)), c.dumps) << name;
    }
  }
  EXPECT_EQ(run.list(), (std::vector<std::string>{"dout", "drive", "m.ltb", "out", "tree"}));
  RunResult folder = runBinary({"m.ltb", "-o", windowsPath(run.file("out"))}, "", run.path());
  EXPECT_EQ(folder.status, 1) << folder.out;
}

// Paths in korvex's own lines (the open failure, a stop's message) are
// escaped in a file too; the fixed console text around them keeps the bytes.
TEST(Messages, PathsInKorvexsOwnLinesAreEscaped) {
  if (underWine()) GTEST_SKIP() << "Windows file names hold no control bytes";
  TempDir dir;
  writeFile(dir.file("m.ltb"), model());
  writeFile(dir.file("f\x1b"), junk());  // a file, so nothing can be written below it
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string raw;      // the fixed text, as given
    std::string escaped;  // korvex's own line
  } cases[] = {
      {{"no\nsuch.ltb"}, 1, "Trying to Open: no\nsuch.ltb as a model \nFailed!... Closing\n",
       "\nCould not open no\\nsuch.ltb: No such file or directory\n"},
      {{"m.ltb", "-o", "f\x1b/x\r.lta"}, 4, "Trying to Open: m.ltb as a ",
       "\nCould not write the LTA file: f\\x1b/x\\r.lta: Not a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    RunResult r = runBinary(c.args, "", dir.path());
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.raw), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.escaped), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace korvex::test
