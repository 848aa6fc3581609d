// korvex.exe started from cmd, as Windows users start it (run by `make
// test-windows`): cmd hands the command line over unexpanded and with its own
// quoting, so korvex.exe expands "*" and "?" itself, reads a quoted folder's
// last backslash as the folder's, and prints paths with "\" throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <sys/wait.h>

#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

std::string windowsPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

// Runs one command line through cmd in folder, from a batch file (kept, with
// the streams, in a folder of its own), so that the line reaches korvex.exe
// byte for byte as typed. words follow the program.
RunResult runFromCmd(const std::string& folder, const std::string& words) {
  std::vector<std::string> command = programCommand();  // Wine, korvex.exe
  TempDir scratch;
  std::string script = "@";
  script.append(windowsPath(fs::absolute(command[1]).string())).append(" ").append(words);
  script.append("\r\n@exit %ERRORLEVEL%\r\n");
  writeFile(scratch.file("run.cmd"), std::vector<std::uint8_t>(script.begin(), script.end()));
  std::string shell = "cd '" + folder + "' && '" + command[0] + "' cmd /c '" + windowsPath(scratch.file("run.cmd")) +
                      "' >'" + scratch.file("out.txt") + "' 2>'" + scratch.file("err.txt") + "'";
  int status = std::system(shell.c_str());
  RunResult r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = fromPlatformText(readFile(scratch.file("out.txt")), "standard output");
  r.err = readFile(scratch.file("err.txt"));
  return r;
}

class FromCmd : public testing::Test {
 protected:
  void SetUp() override {
    if (!underWine()) GTEST_SKIP() << "korvex.exe started from cmd under Wine (make test-windows)";
  }
  std::vector<std::uint8_t> model_ = buildLtb(exampleModel(), EXAMPLE_PROFILE);
};

// Each pattern gives the console text that the Linux build gives for the
// names in byte order (the order of folder runs), in a folder of the same
// files; one job, so that the lines come in the order of the inputs.
TEST_F(FromCmd, WildcardsGiveTheMatchesInFolderOrder) {
  TempDir onWindows, onLinux;
  for (const TempDir* dir : {&onWindows, &onLinux}) {
    for (const char* name : {"b.ltb", "a.ltb", "C.ltb"}) writeFile(dir->file(name), model_);
    writeFile(dir->file("notes.txt"), {'n', 'o', 't', 'e', 's', '\n'});
  }
  struct Row {
    const char* typed;
    std::vector<std::string> expanded;
  } rows[] = {
      // Letter case ignored in the match, as Windows names are; "C" sorts first.
      {"*.ltb -jobs 1", {"C.ltb", "a.ltb", "b.ltb", "-jobs", "1"}},
      {"?.LTB -quiet", {"C.ltb", "a.ltb", "b.ltb", "-quiet"}},
      // Now beside the LTA files of the first run: those are skipped without a
      // line, as among any several inputs, and the text file fails as no model.
      {"-jobs 1 *", {"-jobs", "1", "C.lta", "C.ltb", "a.lta", "a.ltb", "b.lta", "b.ltb", "notes.txt"}},
      // A pattern that matches nothing stays as typed and fails to open.
      {"*.glb", {"*.glb"}},
      {"x*.ltb a.ltb -jobs 1", {"x*.ltb", "a.ltb", "-jobs", "1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    RunResult w = runFromCmd(onWindows.path(), row.typed);
    RunResult l = runLinuxBinary(row.expanded, "", onLinux.path());
    EXPECT_EQ(w.status, l.status) << w.out << w.err;
    EXPECT_EQ(w.out, l.out);
    EXPECT_EQ(onWindows.list(), onLinux.list());
  }
}

TEST_F(FromCmd, OptionValuesAreNeverExpanded) {
  TempDir dir;
  writeFile(dir.file("a.ltb"), model_);
  writeFile(dir.file("old.lta"), {'o', 'l', 'd'});
  // Expanded, "-o *.lta" would write over old.lta; as typed it names no file
  // Windows can make.
  RunResult r = runFromCmd(dir.path(), "a.ltb -o *.lta");
  EXPECT_EQ(r.status, 4) << r.out;
  EXPECT_NE(r.out.find("Could not write the LTA file: *.lta: "), std::string::npos) << r.out;
  EXPECT_EQ(readFile(dir.file("old.lta")), "old");
}

// "/?" is korvex.exe's help word, as Windows programs take it: never expanded
// as a wildcard, the help wherever it stands, and refused as an option's value.
TEST_F(FromCmd, SlashQuestionMarkAsksForTheHelp) {
  TempDir dir;
  writeFile(dir.file("a.ltb"), model_);
  const RunResult help = runFromCmd(dir.path(), "-h");
  ASSERT_EQ(help.status, 0);
  ASSERT_NE(help.out.find("(-help and /? are the same)"), std::string::npos) << help.out;
  for (const char* typed : {"/?", "a.ltb /? -auto", "-auto a.ltb /?"}) {
    SCOPED_TRACE(typed);
    RunResult r = runFromCmd(dir.path(), typed);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, help.out);
  }
  RunResult value = runFromCmd(dir.path(), "a.ltb -o /?");
  EXPECT_EQ(value.status, 1);
  EXPECT_EQ(value.out, "korvex - LTB to LTA model converter\n-o needs the path of the LTA file after it; /? is an option\n");
  EXPECT_EQ(dir.list(), std::vector<std::string>{"a.ltb"});
}

TEST_F(FromCmd, QuotedFolderWithItsLastBackslashAndBackslashesInFolderRunLines) {
  TempDir dir;
  fs::create_directories(dir.file("My Models/Vehicles"));
  writeFile(dir.file("My Models/Vehicles/heli.ltb"), model_);
  writeFile(dir.file("a.ltb"), model_);
  const std::string banner = "korvex - LTB to LTA model converter\n";
  struct Row {
    const char* typed;
    std::string out;
  } rows[] = {
      {R"("My Models\")", banner + "OK    Vehicles\\heli.ltb -> Vehicles\\heli.lta\nConverted: 1, Failed: 0\n"},
      // The quote ends the folder: what follows is an argument of its own.
      {R"("My Models\" -quiet)", "Converted: 1, Failed: 0\n"},
      {R"("My Models" a.ltb -jobs 1)",
       banner + "OK    My Models\\Vehicles\\heli.ltb -> My Models\\Vehicles\\heli.lta\nOK    a.ltb -> a.lta\n"
                "Converted: 2, Failed: 0\n"},
      {R"("My Models\" a.ltb -jobs 1)",
       banner + "OK    My Models\\Vehicles\\heli.ltb -> My Models\\Vehicles\\heli.lta\nOK    a.ltb -> a.lta\n"
                "Converted: 2, Failed: 0\n"},
      {R"("My Models\Vehicles\" -quiet)", "Converted: 1, Failed: 0\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    RunResult r = runFromCmd(dir.path(), row.typed);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, row.out);
    EXPECT_TRUE(fileExists(dir.file("My Models/Vehicles/heli.lta")));
  }
}

}  // namespace
}  // namespace korvex::test
