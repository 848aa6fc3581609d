// Failures where a user whose output is redirected looks: when standard
// output is not a terminal, each failure is also one line on standard error
// and the console text reaches the log line by line, so that a run cut short
// leaves what it printed; on a terminal, an interrupt ends the open line and
// the progress line names a model that is still converting.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "model/stop.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/programs.h"
#include "support/run_korvex.h"
#include "support/terminal.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> model() { return exampleFileFor(EXAMPLE_PROFILE); }
std::vector<std::uint8_t> junk() { return std::vector<std::uint8_t>(30, 7); }
const std::string END_OF_FILE_TEXT(END_OF_FILE_MESSAGE);

std::string errText(const RunResult& r) { return fromPlatformText(r.err, "standard error"); }

TEST(StandardError, OneLinePerFailureWhenStandardOutputIsNotATerminal) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {"a converted model", {"m.ltb"}, 0, ""},
      {"a folder that converts", {"good", "-jobs", "1"}, 0, ""},
      {"a stop, without its banner", {"bad.ltb"}, 3, "korvex: bad.ltb: " + END_OF_FILE_TEXT + "\n"},
      {"a stop under -quiet", {"bad.ltb", "-quiet"}, 3, "korvex: bad.ltb: " + END_OF_FILE_TEXT + "\n"},
      {"a file that does not open",
       {"missing.ltb"},
       1,
       "korvex: missing.ltb: Could not open missing.ltb: No such file or directory\n"},
      {"a FAILED line of a folder",
       {"dir", "-jobs", "1"},
       5,
       "korvex: bad.ltb: " + END_OF_FILE_TEXT + " (every layout was tried)\nkorvex: c\\x1b[2Jd.ltb: " + END_OF_FILE_TEXT +
           " (every layout was tried)\n"},
      // The system's reason as the console has it.
      {"an LTA file that cannot be written",
       {"m.ltb", "-o", "blocker/m.lta"},
       4,
       "korvex: m.ltb: Could not write the LTA file: blocker/m.lta: "},
      {"a report that cannot be written", {"m.ltb", "-report", "blocker/r.json"}, 4,
       "korvex: Could not write the report: blocker/r.json: "},
      {"a usage error", {"m.ltb", "-o"}, 1, "korvex: -o needs the path of the LTA file after it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir run;
    writeFile(run.file("m.ltb"), model());
    writeFile(run.file("bad.ltb"), junk());
    writeFile(run.file("blocker"), junk());
    fs::create_directories(run.file("dir"));
    fs::create_directories(run.file("good"));
    writeFile(run.file("dir/m.ltb"), model());
    writeFile(run.file("dir/bad.ltb"), junk());
    // One escaped line, as the FAILED line has it (a name Windows cannot hold: Linux only).
    if (!underWine()) writeFile(run.file("dir/c\x1b[2Jd.ltb"), junk());
    writeFile(run.file("good/m.ltb"), model());
    RunResult r = runBinary(c.args, "", run.path());
    EXPECT_EQ(r.status, c.status) << r.out;
    std::string expected = c.err;
    if (underWine() && expected.find("c\\x1b") != std::string::npos) expected.erase(expected.find("korvex: c\\x1b"));
    if (expected.ends_with(": ")) {
      // The line is the stop's line of the console, after its banner.
      const std::string message = expected.substr(expected.find("Could not"));
      const std::size_t at = r.out.find("\n" + message);
      ASSERT_NE(at, std::string::npos) << r.out;
      expected = expected.substr(0, expected.find("Could not")) + r.out.substr(at + 1, r.out.find('\n', at + 1) - at);
    }
    EXPECT_EQ(errText(r), expected) << r.out;
  }
}

// Standard output and standard error that are one file (a log given both,
// one pipe for both) hold each failure once: the console text has it, so
// nothing is told on standard error as well.
TEST(StandardError, OneFileForBothHoldsEachFailureOnce) {
  std::string program;
  for (const std::string& part : programCommand()) program += shellQuoted(part) + " ";
  struct Case {
    const char* what;
    std::string args;
    std::string failure;  // a text each failure's line holds once
    std::size_t count;
  } cases[] = {
      {"a stop", "bad.ltb", END_OF_FILE_TEXT, 1},
      {"FAILED lines", "dir -jobs 1", END_OF_FILE_TEXT, 2},
      {"a file that does not open", "missing.ltb", "No such file or directory", 1},
      {"a report that cannot be written", "m.ltb -report blocker/r.json", "Could not write the report", 1},
      {"a usage error", "m.ltb -o", "-o needs the path", 1},
  };
  for (const Case& c : cases) {
    // Both to one file, and both into one pipe.
    for (const std::string redirection : {" > log 2>&1", " 2>&1 | cat > log"}) {
      SCOPED_TRACE(std::string(c.what) + redirection);
      TempDir run;
      writeFile(run.file("m.ltb"), model());
      writeFile(run.file("bad.ltb"), junk());
      writeFile(run.file("blocker"), junk());
      fs::create_directories(run.file("dir"));
      writeFile(run.file("dir/bad.ltb"), junk());
      writeFile(run.file("dir/worse.ltb"), junk());
      ASSERT_NE(runShell("cd " + shellQuoted(run.path()) + " && " + program + c.args + redirection).status, -1);
      const std::string log = readFile(run.file("log"));
      std::size_t count = 0;
      for (std::size_t at = log.find(c.failure); at != std::string::npos; at = log.find(c.failure, at + 1)) ++count;
      EXPECT_EQ(count, c.count) << log;
      EXPECT_EQ(log.find("korvex: "), std::string::npos) << log;
    }
  }
}

// A model whose LTA file takes a while to write: a run can be cut in the middle.
std::vector<std::uint8_t> slowModel() {
  TModel m = exampleModel();
  m.meshes[1].lods[0] = simpleLod(1, 30000, 30000);
  return buildLtb(m, P_ROE);
}

bool hasTempFile(const std::string& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with(".tmp") || name.find(".tmp-") != std::string::npos) return true;
  }
  return false;
}

// Waits until the program writes its LTA file (a temporary file shows up).
bool waitForWriting(StartedBinary& program, const std::string& folder) {
  while (program.running()) {
    if (hasTempFile(folder)) return true;
    usleep(200);
  }
  return false;
}

TEST(Interrupt, ALogCutShortHoldsEverythingPrintedBeforeAndStandardErrorSaysSo) {
  if (underWine()) GTEST_SKIP() << "POSIX signals; korvex.exe gets console events instead, which cannot be sent from here";
  const std::vector<std::uint8_t> bytes = slowModel();
  TempDir whole;
  writeFile(whole.file("big.ltb"), bytes);
  const RunResult full = runBinary({whole.file("big.ltb")});
  ASSERT_EQ(full.status, 0);
  for (int number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(number));
    TempDir dir;
    writeFile(dir.file("big.ltb"), bytes);
    RunResult r;
    {
      StartedBinary program({dir.file("big.ltb")}, 0, {}, dir.file("err.txt"));
      ASSERT_TRUE(waitForWriting(program, dir.path()));
      program.signal(number);
      r = program.wait();
    }
    EXPECT_EQ(r.status, 128 + number);
    // Every line up to the writing at least, the banner first, as a whole run prints them.
    EXPECT_NE(r.out.find("Saving to LTA... \n"), std::string::npos) << r.out;
    std::string expected = full.out;
    for (std::size_t at; (at = expected.find(whole.path())) != std::string::npos;) {
      expected.replace(at, whole.path().size(), dir.path());
    }
    EXPECT_TRUE(expected.starts_with(r.out)) << r.out;
    EXPECT_EQ(readFile(dir.file("err.txt")), "korvex: interrupted\n");
  }
}

// The pieces of a terminal's text between the progress line's erasures.
std::vector<std::string> erasedPieces(const std::string& out) {
  std::vector<std::string> pieces;
  const std::string erase = "\r\x1b[K";
  std::size_t from = 0;
  for (std::size_t at; (at = out.find(erase, from)) != std::string::npos; from = at + erase.size()) {
    pieces.push_back(out.substr(from, at - from));
  }
  pieces.push_back(out.substr(from));
  return pieces;
}

TEST(Terminal, TheProgressLineNamesAModelStillConverting) {
  if (underWine()) GTEST_SKIP() << "the terminal is the Linux build's";
  TempDir dir;
  // The first model takes far longer than the others, converted beside it.
  writeFile(dir.file("a0.ltb"), slowModel());
  for (int i = 1; i <= 6; ++i) writeFile(dir.file(std::string("b").append(std::to_string(i)).append(".ltb")), model());
  RunResult r = runOnTerminal({dir.path(), "-jobs", "2"});
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::string> ended;
  int drawn = 0;
  for (const std::string& piece : erasedPieces(r.out)) {
    std::size_t lineStart = 0;
    for (std::size_t end; (end = piece.find('\n', lineStart)) != std::string::npos; lineStart = end + 1) {
      const std::string line = piece.substr(lineStart, end - lineStart);
      if (line.starts_with("OK    ")) ended.push_back(line.substr(6, line.find(" -> ") - 6));
    }
    const std::string progress = piece.substr(lineStart);
    if (!progress.starts_with("[")) continue;
    ++drawn;
    const std::size_t space = progress.find("] ");
    if (space == std::string::npos) continue;  // no model converting at that moment
    const std::string name = progress.substr(space + 2);
    EXPECT_EQ(std::count(ended.begin(), ended.end(), name), 0) << name << " is drawn after its line\n" << r.out;
  }
  EXPECT_EQ(ended.size(), 7u) << r.out;
  EXPECT_GE(drawn, 7) << r.out;
}

TEST(Terminal, AnInterruptEndsTheProgressLine) {
  if (underWine()) GTEST_SKIP() << "the terminal is the Linux build's";
  TempDir dir;
  for (int i = 0; i < 6; ++i) writeFile(dir.file(std::string("m").append(std::to_string(i)).append(".ltb")), slowModel());
  StartedOnTerminal program({dir.path(), "-jobs", "1"});
  program.readUntil("[0/6] m0.ltb");
  ASSERT_TRUE([&] {
    for (int waited = 0; waited < 100000; ++waited) {
      if (hasTempFile(dir.path())) return true;
      usleep(200);
    }
    return false;
  }());
  program.signal(SIGINT);
  RunResult r = program.wait();
  EXPECT_EQ(r.status, 130);
  // The progress line, then its line end: the shell's prompt starts on a line of its own.
  ASSERT_TRUE(r.out.ends_with("\n")) << testing::PrintToString(r.out);
  const std::string before = r.out.substr(0, r.out.size() - 1);
  const std::size_t lineEnd = before.rfind('\n'), erased = before.rfind("\x1b[K");
  std::size_t from = lineEnd == std::string::npos ? 0 : lineEnd + 1;
  if (erased != std::string::npos && erased + 3 > from) from = erased + 3;
  const std::string last = before.substr(from);
  EXPECT_TRUE(last.starts_with("[") && last.find("/6] m") != std::string::npos && last.ends_with(".ltb"))
      << testing::PrintToString(r.out);
}

}  // namespace
}  // namespace korvex::test
