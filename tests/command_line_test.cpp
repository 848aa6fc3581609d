// The command line as users type it, end to end: help and version, where the
// output goes (-o, -out), several inputs, -quiet.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/run_options.h"
#include "model/stop.h"
#include "support/example_model.h"
#include "support/golden.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

const std::string BANNER = "korvex - LTB to LTA model converter\n";
// The end-of-file stop's message as a FAILED line ends with it.
const std::string END_OF_FILE_TEXT(END_OF_FILE_MESSAGE);

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Every file below folder, relative and sorted.
std::vector<std::string> filesBelow(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file() && !isOutputRecord(e.path())) out.push_back(fs::relative(e.path(), folder).generic_string());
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

TEST(Help, CleanTextWithEveryOptionAndTheProgramsName) {
  const std::string program = underWine() ? "korvex.exe" : "korvex";
  RunResult r = runBinary({"-h"}, std::string(1 << 20, 'x'));  // more than a pipe holds, never read
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with(BANNER + "Converts a game model from the binary LTB format")) << r.out;
  EXPECT_EQ(runBinary({"--help"}).out, r.out);
  // The usage text's misspellings and its prompt are not in the help.
  for (const char* word : {"Invaild", "unexpectantly", "doest", "doesnt", "Press Any Key", "NOFL"}) {
    EXPECT_EQ(r.out.find(word), std::string::npos) << word;
  }
  // The program's name on this system in the usage lines, and no other.
  EXPECT_NE(r.out.find("\n  " + program + " MODEL.ltb "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n  " + program + " FOLDER -auto -out DIR "), std::string::npos) << r.out;
  if (!underWine()) {
    EXPECT_EQ(r.out.find("korvex.exe"), std::string::npos);
  }
  // Every option word is named, as a word of its own.
  for (std::string_view option : optionWords()) {
    const std::string word(option);
    bool named = false;
    for (std::size_t at = r.out.find(word); at != std::string::npos && !named; at = r.out.find(word, at + 1)) {
      const char before = at > 0 ? r.out[at - 1] : ' ';
      const char after = at + word.size() < r.out.size() ? r.out[at + word.size()] : ' ';
      named = (before == ' ' || before == '(') && (after == ' ' || after == ',' || after == ')' || after == '\n');
    }
    EXPECT_TRUE(named) << word;
  }
  for (const char* status : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 ", "\n  5 ", "\n  6 ", "\n  7 ", "\n  128 + signal"}) {
    EXPECT_NE(r.out.find(status), std::string::npos) << status;
  }
  for (const std::string& line : lines(r.out)) EXPECT_LE(line.size(), 80u) << line;
  // Users' scripts read it: its bytes are reviewed ones (korvex.exe's differ
  // in its name, its help word and its signals).
  if (!underWine()) {
    EXPECT_TRUE(matchesGolden(r.out, "help.txt"));
  }

  RunResult v = runBinary({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, std::string("korvex ") + KORVEX_VERSION + "\n");
  std::string n = KORVEX_VERSION;
  EXPECT_EQ(std::count(n.begin(), n.end(), '.'), 2) << n;
}

// -h, --help and --version anywhere: the text and status 0, nothing read or
// written, whatever else the line holds; the first of them counts.
TEST(Help, AnywhereBeforeAnythingIsDone) {
  const std::string help = runBinary({"-h"}).out;
  const std::string version = std::string("korvex ") + KORVEX_VERSION + "\n";
  struct Case {
    std::vector<std::string> args;
    bool isVersion;
  } cases[] = {
      {{"m.ltb", "-h"}, false},
      {{"-auto", "m.ltb", "--help", "-debug"}, false},
      {{"m.ltb", "-quiet", "-h"}, false},
      {{"m.ltb", "-nosuch", "--help"}, false},
      {{"m.ltb", "-o", "x.lta", "--version", "-h"}, true},
      {{"missing", "-h", "--version"}, false},
      {{"m.ltb", "-help"}, false},
      {{"-version", "m.ltb", "-help"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    TempDir dir;
    writeFile(dir.file("m.ltb"), model());
    RunResult r = runBinary(c.args, "", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.isVersion ? version : help);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"m.ltb"});
  }
  // A file called "--help" is reached through its folder, or after "--".
  TempDir dir;
  writeFile(dir.file("--help"), model());
  for (const std::vector<std::string>& args : {std::vector<std::string>{"./--help"}, {"--", "--help"}}) {
    RunResult file = runBinary(args, "", dir.path());
    EXPECT_EQ(file.status, 0) << file.out;
    EXPECT_TRUE(file.out.starts_with(BANNER + "Trying to Open: " + args.back() + " as a ")) << file.out;
  }
}

// An option word is that option wherever it stands: the same run, the same
// files, the same console text.
TEST(Options, FirstOrLastTheSameRun) {
  struct Case {
    std::vector<std::string> first, last;
  } cases[] = {
      {{"-tron", "m.ltb"}, {"m.ltb", "-tron"}},
      {{"-auto", "-debug", "m.ltb"}, {"m.ltb", "-auto", "-debug"}},
      {{"-o", "x/y.lta", "-no_anims", "m.ltb"}, {"m.ltb", "-o", "x/y.lta", "-no_anims"}},
      {{"-jobs", "1", "dir", "-quiet"}, {"dir", "-quiet", "-jobs", "1"}},
      {{"-carms", "-view", "m.ltb", "-tron"}, {"m.ltb", "-carms", "-view", "-tron"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first[0] + " " + c.first[1]);
    RunResult runs[2];
    std::vector<std::string> files[2];
    std::string lta[2];
    for (int i = 0; i < 2; ++i) {
      TempDir dir;
      fs::create_directories(dir.file("dir"));
      writeFile(dir.file("m.ltb"), model());
      writeFile(dir.file("dir/d.ltb"), model());
      runs[i] = runBinary(i == 0 ? c.first : c.last, "", dir.path());
      files[i] = filesBelow(dir.path());
      for (const char* at : {"m.lta", "x/y.lta", "dir/d.lta"}) {
        if (fileExists(dir.file(at))) lta[i] += readTextFile(dir.file(at));
      }
    }
    EXPECT_EQ(runs[0].status, 0) << runs[0].out;
    EXPECT_EQ(runs[0].status, runs[1].status);
    EXPECT_EQ(runs[0].out, runs[1].out);
    EXPECT_EQ(files[0], files[1]);
    EXPECT_FALSE(lta[0].empty());
    EXPECT_TRUE(lta[0] == lta[1]);
  }
  // A file whose name begins with "-" is reached as ./-name, or after "--",
  // where no word is an option.
  TempDir dir;
  writeFile(dir.file("-m.ltb"), model());
  RunResult r = runBinary({"./-m.ltb"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fileExists(dir.file("-m.lta")));
  fs::remove(dir.file("-m.lta"));
  r = runBinary({"-quiet", "--", "-m.ltb"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Finished Decompiling:   -m.lta \n");
  r = runBinary({"-m.ltb", "--", "-m.ltb"}, "", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, BANNER + "Unknown option: -m.ltb\nkorvex -h lists the options.\n");
  r = runBinary({"-jobs", "1", "--", "-quiet", "-jobs"}, "", dir.path());
  EXPECT_EQ(r.status, 5) << r.out;
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{BANNER.substr(0, BANNER.size() - 1),
                                                    "FAILED -quiet: No such file or directory",
                                                    "FAILED -jobs: No such file or directory", "Converted: 0, Failed: 2",
                                                    "Failed:", "-quiet", "-jobs"}));
}

// -view given before the game option is cancelled by it, as the options
// apply left to right: the run is the one without that -view, with a
// warning once, before anything else it prints (under -quiet too). -auto
// sets the layout itself, so there is nothing to warn of.
TEST(Options, ViewBeforeTheGameOptionIsCancelledWithAWarning) {
  struct Case {
    std::vector<std::string> args;
    std::string cancelledBy;       // the game word the warning names, "" for no warning
    std::vector<std::string> same;  // the run it is (the model in m.ltb and dir/)
  } cases[] = {
      {{"m.ltb", "-view", "-roe"}, "-roe", {"m.ltb", "-roe"}},
      {{"-view", "m.ltb", "-satk"}, "-satk", {"m.ltb", "-satk"}},
      {{"m.ltb", "-carms", "-view", "-tron", "-roe"}, "-tron", {"m.ltb", "-roe"}},
      {{"m.ltb", "-view", "-tron", "-view", "-carms"}, "-carms", {"m.ltb", "-carms"}},
      {{"m.ltb", "-view", "-roe", "-quiet"}, "-roe", {"m.ltb", "-roe", "-quiet"}},
      {{"m.ltb", "-view", "-roe", "-info"}, "-roe", {"m.ltb", "-roe", "-info"}},
      {{"dir", "-view", "-roe", "-jobs", "1"}, "-roe", {"dir", "-roe", "-jobs", "1"}},
      {{"m.ltb", "-roe", "-view", "-tron", "-view"}, "", {"m.ltb", "-tron", "-view"}},
      {{"m.ltb", "-view", "-roe", "-auto"}, "", {"m.ltb", "-auto"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
    RunResult runs[2];
    std::string lta[2];
    for (int i = 0; i < 2; ++i) {
      TempDir dir;
      fs::create_directories(dir.file("dir"));
      writeFile(dir.file("m.ltb"), model());
      writeFile(dir.file("dir/a.ltb"), model());
      writeFile(dir.file("dir/b.ltb"), model());
      runs[i] = runBinary(i == 0 ? c.args : c.same, "", dir.path());
      for (const char* at : {"m.lta", "dir/a.lta", "dir/b.lta"}) {
        if (fileExists(dir.file(at))) lta[i] += readTextFile(dir.file(at));
      }
    }
    std::string expected = runs[1].out;
    if (!c.cancelledBy.empty()) {
      expected.insert(expected.starts_with(BANNER) ? BANNER.size() : 0,
                      "Warning: -view before " + c.cancelledBy + " is cancelled by it; give -view after the game option\n");
    }
    EXPECT_EQ(runs[0].status, runs[1].status);
    EXPECT_EQ(runs[0].out, expected);
    EXPECT_TRUE(lta[0] == lta[1]);
  }
}

// A word that begins with "-" and is no option ends the run before anything
// is read, with the closest option when one is within two edits.
TEST(Options, UnknownOptionsAreRefused) {
  struct Case {
    std::string word;
    std::string suggestion;  // "" for none
  } cases[] = {
      {"-ouput", "-out"},
      {"-ot", "-out"},  // -o is as close; the longer is taken
      {"-gu", "-out"},  // -glb is as close and as long; the first in the help is taken
      {"--out", "-out"},
      {"-no_lod", "-no_lods"},
      {"-AUTO", "-auto"},  // letter case alone is one edit
      {"-Tron", "-tron"},
      {"-NO_SOCKETS", "-no_sockets"},
      {"-H", "-h"},  // -o is as many edits away; letter case alone comes first
      {"-HELP", "-help"},
      {"-Version", "-version"},
      {"--verison", "--version"},
      {"-viewx", "-view"},
      {"-jobz", "-jobs"},
      {"-satkk", "-satk"},
      {"-xyzzy", ""},
      {"-AUTOMATIC", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    fs::create_directories(dir.file("Characters"));
    writeFile(dir.file("car.ltb"), model());
    writeFile(dir.file("Characters/c.ltb"), model());
    writeFile(dir.file("Characters/c.lta"), junk());
    RunResult r = runBinary({"car.ltb", "-auto", c.word, "Characters", "-bad"}, "", dir.path());
    EXPECT_EQ(r.status, 1);
    const std::string hint = c.suggestion.empty() ? "" : " (did you mean " + c.suggestion + "?)";
    EXPECT_EQ(r.out, BANNER + "Unknown option: " + c.word + hint + "\nkorvex -h lists the options.\n");
    EXPECT_EQ(filesBelow(dir.path()), (std::vector<std::string>{"Characters/c.lta", "Characters/c.ltb", "car.ltb"}));
    std::vector<std::uint8_t> old = junk();
    EXPECT_EQ(readFile(dir.file("Characters/c.lta")), std::string(old.begin(), old.end()));
  }
  // With no input at all the command line is refused the same way.
  RunResult none = runBinary({"-auto", "-quiet"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "No model or folder given; korvex -h shows how to name one\n");
}

TEST(OutputPlace, OAndOutWriteTheDefaultRunsFilesElsewhere) {
  Reference plain, debug({"-debug"});
  ASSERT_FALSE(debug.dumps.empty());
  struct Case {
    std::vector<std::string> options;
    std::string lta;       // below the run's folder
    std::string dumpFolder;  // "" without -debug
    std::string shown = "";  // the LTA file as the run names it, when not lta
  } cases[] = {
      {{"-o", "out/new/gun.lta"}, "out/new/gun.lta", ""},
      {{"-o", "gun.txt"}, "gun.txt", ""},
      {{"-debug", "-o", "out/gun.lta"}, "out/gun.lta", "out"},
      {{"-out", "o"}, "o/m.lta", "", shownPath("o/m.lta")},
      {{"-out", "deep/er/"}, "deep/er/m.lta", ""},
      {{"-out", "o", "-debug"}, "o/m.lta", "o", shownPath("o/m.lta")},
      // The later of two values counts, as with every option.
      {{"-out", "x", "-out", "o"}, "o/m.lta", "", shownPath("o/m.lta")},
      // Names that are option words, through their folder; other endings as named.
      {{"-o", "./-h"}, "-h", "", "./-h"},
      {{"-out", "./-auto"}, "-auto/m.lta", "", "./-auto" + shownPath("/m.lta")},
      {{"-o", "x.gltf.txt"}, "x.gltf.txt", ""},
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
    EXPECT_TRUE(r.out.ends_with("Finished Decompiling:   " + (c.shown.empty() ? c.lta : c.shown) + " \n \n")) << r.out;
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

// Every refusal of a command line before anything is read or written, with
// the banner and its one line, status 1.
TEST(OutputPlace, BadValuesStopBeforeReading) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      // An option word after an option that takes a value was meant as that
      // option (-h too: no help), not as a name.
      {{"m.ltb", "-out", "-auto"}, "-out needs a folder after it; -auto is an option (a folder of that name: ./-auto)"},
      {{"m.ltb", "-report", "-quiet"},
       "-report needs the path of the report file after it; -quiet is an option (a file of that name: ./-quiet)"},
      {{"m.ltb", "-o", "-h"}, "-o needs the path of the LTA file after it; -h is an option (a file of that name: ./-h)"},
      {{"-o", "--", "m.ltb"}, "-o needs the path of the LTA file after it; -- is an option (a file of that name: ./--)"},
      {{"folder", "-out", "-o", "x.lta"},
       "-out needs a folder after it; -o is an option (a folder of that name: ./-o)"},
      {{"m.ltb", "-jobs", "-auto"}, "-jobs needs a whole number from 1 to 1024 after it; -auto is an option"},
      {{"m.ltb", "-report", "--version"},
       "-report needs the path of the report file after it; --version is an option (a file of that name: ./--version)"},
      // -o naming a 3-D format that korvex does not write.
      {{"m.ltb", "-o", "x.gltf"},
       "-o x.gltf names a .gltf file, which korvex does not write: it writes .lta (LTA text) and .glb (binary glTF)"},
      {{"m.ltb", "-o", "new/X.OBJ"},
       "-o new/X.OBJ names a .obj file, which korvex does not write: it writes .lta (LTA text) and .glb (binary glTF)"},
      {{"m.ltb", "-glb", "-o", "x.Fbx"},
       "-o x.Fbx names a .fbx file, which korvex does not write: it writes .lta (LTA text) and .glb (binary glTF)"},
      {{"m.ltb", "-o", "x.dae"},
       "-o x.dae names a .dae file, which korvex does not write: it writes .lta (LTA text) and .glb (binary glTF)"},
      {{"m.ltb", "-o", "x.stl"},
       "-o x.stl names a .stl file, which korvex does not write: it writes .lta (LTA text) and .glb (binary glTF)"},
      {{"m.ltb", "-o", "x.ply"},
       "-o x.ply names a .ply file, which korvex does not write: it writes .lta (LTA text) and .glb (binary glTF)"},
      {{"m.ltb", "-o", "x.3DS"},
       "-o x.3DS names a .3ds file, which korvex does not write: it writes .lta (LTA text) and .glb (binary glTF)"},
      // -report naming a folder, as -o does.
      {{"m.ltb", "-report", "folder"}, "-report folder is a folder; give the path of the report file"},
      {{"folder", "-report", "folder"}, "-report folder is a folder; give the path of the report file"},
      {{"m.ltb", "-report", "newdir/"}, "-report newdir/ is a folder; give the path of the report file"},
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
      // With -glb (or -o NAME.glb), -o names the glTF file.
      {{"m.ltb", "-o", "folder/", "-glb"}, "-o folder/ is a folder; give the path of the glTF file, or use -out DIR"},
      {{"folder", "-o", "x.glb"}, "-o writes the glTF file of one model; for a folder or several models use -out DIR"},
      {{"m.ltb", "-glb", "-preview", "-o", "m.png"},
       "-o m.png is also the path of the picture; give the glTF file another name"},
      {{"m.ltb", "-out", "n.ltb"}, "-out n.ltb is not a folder"},
      // The first word that cannot run is the one named.
      {{"m.ltb", "-bogus", "-out"}, "Unknown option: -bogus\nkorvex -h lists the options."},
      {{"m.ltb", "-jobs", "0", "-bad"}, "-jobs needs a whole number from 1 to 1024 after it"},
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
    EXPECT_EQ(r.out, BANNER + c.message + "\n");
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
      {"m.lta", {"-out", "."}, shownPath("./m.lta")},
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
      // A word that names nothing is an input that fails.
      {{"b.ltb", "dir", "missing.ltb", "a.ltb", "-jobs", "1"},
       5,
       {"OK    b.ltb -> b.lta", shownPath("OK    dir/x.ltb -> dir/x.lta"), shownPath("OK    dir/y/z.LTB -> dir/y/z.lta"),
        "FAILED missing.ltb: No such file or directory", "OK    a.ltb -> a.lta", "Converted: 4, Failed: 1", "Failed:",
        "missing.ltb"}},
      // A file named explicitly converts whatever its name; a later word that begins with "-" is an option.
      {{"notes.bin", "bad.ltb", "-jobs", "1", "-tron"},
       5,
       {"OK    notes.bin -> notes.lta", "FAILED bad.ltb: " + END_OF_FILE_TEXT, "Converted: 1, Failed: 1", "Failed:", "bad.ltb"}},
      // The same model twice, or through its folder: converted once, as the first names it.
      {{"dir/x.ltb", "dir", "./dir/x.ltb", "-jobs", "1"},
       0,
       {"OK    dir/x.ltb -> dir/x.lta", shownPath("OK    dir/y/z.LTB -> dir/y/z.lta"), "Converted: 2, Failed: 0"}},
      {{"empty", "empty"}, 1, {"No .ltb file found in empty, empty"}},
      // -out puts a file's LTA under its name and a folder's under its relative path.
      {{"a.ltb", "dir", "-out", "o", "-jobs", "1"},
       0,
       {shownPath("OK    a.ltb -> o/a.lta"), shownPath("OK    dir/x.ltb -> o/x.lta"), shownPath("OK    dir/y/z.LTB -> o/y/z.lta"),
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
      std::replace(lta.begin(), lta.end(), '\\', '/');  // korvex.exe's separators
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
      {{"m.ltb", "-quiet", "-auto", "-debug", "-nope"}, 1,
       "Unknown option: -nope (did you mean -none?)\nkorvex -h lists the options.\n"},
      {{"m.ltb", "-quiet", "-o", "q/m.lta"}, 0, "Finished Decompiling:   q/m.lta \n"},
      {{"bad.ltb", "-quiet"}, 3, stop},
      // Nothing else names the model: the stop does.
      {{"missing.ltb", "-quiet"}, 1,
       "Failed!... Closing\nmissing.ltb: Could not open missing.ltb: No such file or directory\n"},
      {{"m.ltb", "-quiet", "-o"}, 1, "-o needs the path of the LTA file after it\n"},
      {{"dir", "-quiet", "-jobs", "1"}, 5,
       "FAILED bad.ltb: " + END_OF_FILE_TEXT + " (every layout was tried)\nConverted: 1, Failed: 1\nFailed:\nbad.ltb\n"},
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
      EXPECT_TRUE(r.out.starts_with(stop + "bad.ltb: ") &&
                  r.out.ends_with("No layout fits this model; korvex -info shows what each layout reads.\n"))
          << r.out;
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

// -o - puts the LTA document on standard output and -report - the JSON; all
// the console text then goes to standard error.
TEST(StandardOutput, TheDocumentOrTheReportThereTheConsoleTextOnStandardError) {
  Reference plain, debug({"-debug"});
  TempDir beside;
  writeFile(beside.file("m.ltb"), model());
  const std::string besideText = runBinary({"m.ltb"}, "", beside.path()).out;
  const std::string closing = "Finished Decompiling:   m.lta \n";
  ASSERT_NE(besideText.find(closing), std::string::npos) << besideText;
  std::string expectedText = besideText;
  expectedText.replace(expectedText.find(closing), closing.size(), "Finished Decompiling:   - \n");

  TempDir dir;
  fs::create_directories(dir.file("dir"));
  writeFile(dir.file("m.ltb"), model());
  writeFile(dir.file("bad.ltb"), junk());
  writeFile(dir.file("dir/a.ltb"), model());
  writeFile(dir.file("dir/b.ltb"), model());
  RunResult r = runBinary({"m.ltb", "-o", "-"}, "", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out == plain.lta);
  EXPECT_EQ(fromPlatformText(r.err, "standard error"), expectedText);
  EXPECT_EQ(filesBelow(dir.path()), (std::vector<std::string>{"bad.ltb", "dir/a.ltb", "dir/b.ltb", "m.ltb"}));

  // -auto finds the layout; its line is console text too.
  r = runBinary({"-auto", "m.ltb", "-o", "-"}, "", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out == plain.lta);
  EXPECT_NE(fromPlatformText(r.err, "standard error").find("\nLayout: "), std::string::npos) << r.err;

  // The dumps go beside the input, as without -o.
  r = runBinary({"-debug", "-o", "-", "m.ltb"}, "", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out == debug.lta);
  for (const std::string& name : debug.dumps) {
    EXPECT_TRUE(fileExists(dir.file(name)) && readTextFile(dir.file(name)) == debug.dump(name)) << name;
    fs::remove(dir.file(name));
  }

  // A model that stops sends nothing to standard output.
  r = runBinary({"bad.ltb", "-o", "-"}, "", dir.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(fromPlatformText(r.err, "standard error").find(std::string(ERROR_BANNER)), std::string::npos) << r.err;

  // -report -: the JSON alone on standard output, the files where they go.
  r = runBinary({"m.ltb", "-report", "-", "-o", "x.lta"}, "", dir.path());
  EXPECT_EQ(r.status, 0);
  nlohmann::json one = nlohmann::json::parse(r.out);
  ASSERT_EQ(one.size(), 1u) << r.out;
  EXPECT_EQ(one[0]["input"], "m.ltb");
  EXPECT_EQ(one[0]["output"], "x.lta");
  EXPECT_TRUE(fromPlatformText(r.err, "standard error").ends_with("Finished Decompiling:   x.lta \n \n")) << r.err;
  EXPECT_TRUE(readTextFile(dir.file("x.lta")) == plain.lta);
  r = runBinary({"dir", "bad.ltb", "-report", "-", "-jobs", "1"}, "", dir.path());
  EXPECT_EQ(r.status, 5);
  nlohmann::json several = nlohmann::json::parse(r.out);
  ASSERT_EQ(several.size(), 3u) << r.out;
  EXPECT_EQ(several[2]["input"], "bad.ltb");
  EXPECT_EQ(several[2]["status"], 3);
  EXPECT_NE(fromPlatformText(r.err, "standard error").find("Converted: 2, Failed: 1\n"), std::string::npos) << r.err;
}

TEST(StandardOutput, RefusedWhereItCannotCarryOneDocument) {
  const std::string several = "-o writes the LTA file of one model; for a folder or several models use -out DIR";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"a.ltb", "b.ltb", "-o", "-"}, several},
      {{"dir", "-o", "-"}, several},
      {{"a.ltb", "-o", "-", "-preview"},
       "-o - sends the LTA document to standard output, which leaves -preview no path for the picture; give -o a "
       "file"},
      {{"a.ltb", "-o", "-", "-info"}, "-o - sends the LTA document to standard output, and -info writes none"},
      {{"a.ltb", "-report", "-", "-o", "-"}, "-o - and -report - cannot both write to standard output"},
      {{"a.ltb", "-o", "-", "-out", "o"}, "-o and -out cannot be used together"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    fs::create_directories(dir.file("dir"));
    writeFile(dir.file("a.ltb"), model());
    writeFile(dir.file("b.ltb"), model());
    writeFile(dir.file("dir/c.ltb"), model());
    RunResult r = runBinary(c.args, "", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fromPlatformText(r.err, "standard error").starts_with(BANNER + c.message + "\n")) << r.err;
    EXPECT_EQ(filesBelow(dir.path()), (std::vector<std::string>{"a.ltb", "b.ltb", "dir/c.ltb"}));
  }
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
