// The process around a conversion: closed standard descriptors, the modes of
// the files written, long file names, a limited address space and interrupted
// runs, end to end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>

#include "model/stop.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"
#include "support/sanitizers.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

// Every file below root: relative path -> bytes.
std::map<std::string, std::string> filesBelow(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file() && !isOutputRecord(e.path())) {
      files[fs::relative(e.path(), root).string()] = readFile(e.path().string());
    }
  }
  return files;
}

// A temporary output file by its name (also the "NAME.tmp-XXXXXX" of older builds).
bool isTempName(const std::string& name) { return name.ends_with(".tmp") || name.find(".tmp-") != std::string::npos; }

std::vector<std::string> tempFilesBelow(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (isTempName(e.path().filename().string())) found.push_back(e.path().string());
  }
  return found;
}

// Whole files compared, reported by their first difference.
::testing::AssertionResult sameBytes(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << got.size() << " bytes instead of " << expected.size()
                                       << ", first difference at byte " << at << ": \""
                                       << got.substr(at, 40) << "\" instead of \"" << expected.substr(at, 40)
                                       << "\"";
}

unsigned modeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// A folder of models (models/m0.ltb ...) in a folder of its own, so that
// runs in two such folders print the same paths.
void writeModelFolder(const TempDir& dir, int count) {
  fs::create_directories(dir.file("models/sub"));
  for (int i = 0; i < count; ++i) {
    std::string name = (i % 3 == 0 ? "models/sub/m" : "models/m") + std::to_string(i) + ".ltb";
    writeFile(dir.file(name), exampleFileFor(i % 2 == 0 ? P_ROE : P_TRON));
  }
}

// Under Wine a descriptor closed before the start reaches korvex.exe as a
// valid handle of Wine's own (a disk file), and with 0 and 1 both closed Wine
// itself fails, so the Windows side of this cannot be reached from here.
const char* const WINE_KEEPS_NO_CLOSED_DESCRIPTOR =
    "Wine passes a closed descriptor on as a handle of its own; korvex.exe never sees it closed";

// KORVEX_STOP_WHERE=1 adds one line on standard error after a stop: the
// source line that raised it, its path within the source folder. Nothing
// else of the run changes.
// The line "korvex: stop raised at FOLDER/FILE.cpp:LINE" (or .h) in err, with
// its line end (the system's), or "" when err holds none.
std::string whereLineIn(const std::string& err) {
  constexpr std::string_view head = "korvex: stop raised at ";
  const std::size_t at = err.find(head);
  if (at == std::string::npos) return "";
  const std::size_t end = err.find('\n', at);
  if (end == std::string::npos) return "";
  std::string_view place = std::string_view(err).substr(at + head.size(), end - at - head.size());
  if (place.ends_with('\r')) place.remove_suffix(1);
  const std::size_t slash = place.find('/');
  const std::size_t colon = place.rfind(':');
  if (slash == std::string_view::npos || colon == std::string_view::npos || colon < slash) return "";
  const std::string_view file = place.substr(slash + 1, colon - slash - 1);
  const std::string_view line = place.substr(colon + 1);
  const auto word = [](std::string_view w) {
    return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
  };
  const bool source = file.ends_with(".cpp") || file.ends_with(".h");
  const std::string_view stem = file.substr(0, file.rfind('.'));
  const bool number = !line.empty() && line[0] != '0' &&
                      std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!word(place.substr(0, slash)) || !source || !word(stem) || !number) return "";
  return err.substr(at, end + 1 - at);
}

TEST(StopWhere, OneLineAfterTheStopNamesTheLineThatRaisedIt) {
  const std::vector<std::uint8_t> whole = exampleFileFor(P_ROE);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    bool stop;  // false: a command line that cannot run, told as it is
  } cases[] = {
      {"cut short", {"cut.ltb"}, EXIT_END_OF_FILE, true},
      {"not there", {"missing.ltb"}, EXIT_USAGE, true},
      {"a folder where the LTA file goes", {"m.ltb", "-o", "sub/"}, EXIT_USAGE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir.file("cut.ltb"), std::vector<std::uint8_t>(whole.begin(), whole.begin() + 300));
    writeFile(dir.file("m.ltb"), whole);
    const RunResult plain = runBinary(c.args, "", dir.path());
    setenv("KORVEX_STOP_WHERE", "1", 1);
    const RunResult told = runBinary(c.args, "", dir.path());
    unsetenv("KORVEX_STOP_WHERE");
    EXPECT_EQ(told.status, c.status);
    EXPECT_EQ(told.status, plain.status);
    EXPECT_EQ(told.out, plain.out);
    const std::string found = whereLineIn(told.err);
    const bool stopped = !found.empty();
    if (!c.stop) {
      EXPECT_FALSE(stopped) << told.err;
      EXPECT_EQ(told.err, plain.err);
      continue;
    }
    ASSERT_TRUE(stopped) << told.err;
    EXPECT_EQ(told.err, plain.err + found) << told.err;
  }
}

TEST(ClosedDescriptors, SingleFileWritesTheSameLtaAsANormalRun) {
  if (underWine()) GTEST_SKIP() << WINE_KEEPS_NO_CLOSED_DESCRIPTOR;
  TempDir normal;
  writeFile(normal.file("example.ltb"), exampleFileFor(P_ROE));
  ASSERT_EQ(runBinary({normal.file("example.ltb")}).status, 0);
  const std::string expected = readFile(normal.file("example.lta"));

  const std::vector<std::vector<int>> cases = {{1}, {0, 1, 2}};
  for (const std::vector<int>& closed : cases) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    TempDir dir;
    writeFile(dir.file("example.ltb"), exampleFileFor(P_ROE));
    RunResult r = runBinaryWith({dir.file("example.ltb")}, RunSetup{"", "", closed, -1});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(sameBytes(readFile(dir.file("example.lta")), expected));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"example.lta", "example.ltb"}));
  }
}

TEST(ClosedDescriptors, FolderModeWritesTheSameFilesAsANormalRun) {
  if (underWine()) GTEST_SKIP() << WINE_KEEPS_NO_CLOSED_DESCRIPTOR;
  TempDir normal, closed;
  writeModelFolder(normal, 16);
  writeModelFolder(closed, 16);
  const std::vector<std::string> args = {"models", "-jobs", "8", "-debug"};
  RunResult n = runBinaryWith(args, RunSetup{"", normal.path(), {}, -1});
  RunResult c = runBinaryWith(args, RunSetup{"", closed.path(), {1}, -1});
  ASSERT_EQ(n.status, 0) << n.out;
  EXPECT_EQ(c.status, 0);
  std::map<std::string, std::string> expected = filesBelow(normal.path()), got = filesBelow(closed.path());
  EXPECT_EQ(expected.size(), got.size());
  for (const auto& [name, bytes] : expected) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(got.count(name));
    EXPECT_TRUE(sameBytes(got[name], bytes));
  }
}

// Every new file gets the mode that the umask leaves of 0666, the LTA like any
// dump or console file, also when many workers create files at once.
TEST(FileModes, EveryFileWrittenHasTheUmasksMode) {
  if (underWine()) GTEST_SKIP() << "Wine does not give Windows files the POSIX modes of new files";
  const struct {
    int umask;
    unsigned mode;
  } cases[] = {{077, 0600}, {002, 0664}};
  for (const auto& c : cases) {
    SCOPED_TRACE("umask " + std::to_string(c.umask));
    TempDir single;
    writeFile(single.file("example.ltb"), exampleFileFor(P_ROE));
    ASSERT_EQ(runBinaryWith({single.file("example.ltb")}, RunSetup{"", "", {}, c.umask}).status, 0);
    EXPECT_EQ(modeOf(single.file("example.lta")), c.mode);

    TempDir folder;
    writeModelFolder(folder, 48);
    RunResult r = runBinaryWith({"models", "-jobs", "16", "-debug"}, RunSetup{"", folder.path(), {}, c.umask});
    ASSERT_EQ(r.status, 0) << r.out;
    std::size_t written = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder.file("models"))) {
      if (!e.is_regular_file() || e.path().extension() == ".ltb") continue;
      ++written;
      EXPECT_EQ(modeOf(e.path().string()), c.mode) << e.path();
    }
    EXPECT_GT(written, 48u * 3);  // each model gives its LTA, a console file and dumps
  }
}

TEST(LongNames, AnInputWhoseNameFillsTheFolderEntryConverts) {
  TempDir dir;
  const std::string stem(250 - 4, 'n');
  writeFile(dir.file(stem + ".ltb"), exampleFileFor(P_ROE));
  RunResult r = runBinary({dir.file(stem + ".ltb")});
  EXPECT_EQ(r.status, 0) << r.out;
  writeFile(dir.file("short.ltb"), exampleFileFor(P_ROE));
  ASSERT_EQ(runBinary({dir.file("short.ltb")}).status, 0);
  EXPECT_TRUE(sameBytes(readFile(dir.file(stem + ".lta")), readFile(dir.file("short.lta"))));
}

// Why korvex cannot run under an address-space limit here (empty when it can).
std::string addressSpaceLimitSkipReason() {
  if (underWine()) return "the limits of Linux do not reach korvex.exe through Wine";
  if (!fileExists("/usr/bin/prlimit")) return "prlimit is missing";
  if (SHADOW_MEMORY_SANITIZER != nullptr) {
    return std::string(SHADOW_MEMORY_SANITIZER) + "'s shadow memory alone takes more address space than the limit";
  }
  return "";
}

// korvex under prlimit with limit (such as "--as=100000000").
RunResult runLimited(const std::string& limit, const std::vector<std::string>& args) {
  return runBinaryAfter({"/usr/bin/prlimit", limit}, args);
}

// A process whose address space is limited to little more than its model
// needs (ulimit -v): one model converts as without the limit, on one thread
// and on several, and so does folder mode.
TEST(AddressSpaceLimit, AModelThatFitsConvertsUnderIt) {
  if (std::string why = addressSpaceLimitSkipReason(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  writeFile(dir.file("m.ltb"), exampleFileFor(P_ROE));
  ASSERT_EQ(runBinary({dir.file("m.ltb"), "-o", dir.file("free.lta")}).status, 0);
  const std::vector<std::string> limit = {"/usr/bin/prlimit", "--as=100000000"};
  for (const char* jobs : {"1", "4"}) {
    const std::string out = dir.file(std::string("limited") + jobs + ".lta");
    RunResult r = runBinaryAfter(limit, {dir.file("m.ltb"), "-jobs", jobs, "-o", out});
    EXPECT_EQ(r.status, 0) << jobs << " jobs:\n" << r.out;
    EXPECT_TRUE(sameBytes(readFile(out), readFile(dir.file("free.lta")))) << jobs << " jobs";
  }
  writeModelFolder(dir, 3);
  EXPECT_EQ(runBinaryAfter(limit, {dir.file("models")}).status, 0);
}

const std::string MEMORY_STOP = "not enough memory to convert it";

// Many models converted at once in an address space that holds few of them:
// the run neither aborts nor blames a model for the memory it lacks. Each
// model converts, or (only after a try alone) fails for want of memory, and
// the run ends with its summary and no temporary file.
TEST(AddressSpaceLimit, FolderModeFitsItsWorkersIntoIt) {
  if (std::string why = addressSpaceLimitSkipReason(); !why.empty()) GTEST_SKIP() << why;
  const std::vector<std::uint8_t> model = buildLtb(exampleWithMeshes({simpleLod(4, 5000, 5000)}), P_ROE);
  const int count = 100;
  const std::vector<std::vector<std::string>> options = {{}, {"-auto"}, {"-preview"}};
  for (const std::vector<std::string>& extra : options) {
    SCOPED_TRACE(::testing::PrintToString(extra));
    TempDir dir;
    fs::create_directories(dir.file("models"));
    for (int i = 0; i < count; ++i) writeFile(dir.file("models/m" + std::to_string(i) + ".ltb"), model);
    std::vector<std::string> args = {dir.file("models"), "-jobs", "64"};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = runLimited("--as=200000000", args);
    ASSERT_TRUE(r.status == 0 || r.status == 5) << r.status << "\n" << r.out << r.err;
    int converted = 0, failed = 0;
    for (const std::string& line : lines(r.out)) {
      if (line.starts_with("OK    ")) ++converted;
      if (!line.starts_with("FAILED ")) continue;
      ++failed;
      EXPECT_TRUE(line.ends_with(": " + MEMORY_STOP)) << line;
    }
    EXPECT_EQ(converted + failed, count) << r.out;
    EXPECT_NE(r.out.find("Converted: " + std::to_string(converted) + ", Failed: " + std::to_string(failed) + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, failed == 0 ? 0 : 5);
    EXPECT_EQ(tempFilesBelow(dir.path()), std::vector<std::string>{});
  }
}

// A model larger than the whole address space allows: alone it ends with
// the memory stop (status 6, no hint), also under -auto, whose layouts it
// does not blame. Among models that fit, it is tried again after them, alone,
// so its line comes last whatever its place in the folder.
TEST(AddressSpaceLimit, AModelThatCannotFitRunsOutOfMemory) {
  if (std::string why = addressSpaceLimitSkipReason(); !why.empty()) GTEST_SKIP() << why;
  const std::string limit = "--as=40000000";
  std::vector<TLod> meshes(20, simpleLod(4, 20000, 20000));  // 20 MB of file, more of model
  TempDir dir;
  fs::create_directories(dir.file("models"));
  writeFile(dir.file("models/a_large.ltb"), buildLtb(exampleWithMeshes(meshes), P_ROE));
  for (const char* name : {"m0.ltb", "m1.ltb", "m2.ltb"}) writeFile(dir.file(std::string("models/") + name), exampleFileFor(P_ROE));

  const std::string large = dir.file("models/a_large.ltb");
  const std::vector<std::vector<std::string>> singles = {{large}, {large, "-auto"}, {large, "-jobs", "1"}};
  for (const std::vector<std::string>& args : singles) {
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult r = runLimited(limit, args);
    EXPECT_EQ(r.status, 6) << r.out;
    EXPECT_TRUE(r.out.ends_with(std::string(ERROR_BANNER) + MEMORY_STOP + "\n")) << r.out;
    EXPECT_EQ(r.out.find("No layout fits"), std::string::npos) << r.out;
    EXPECT_FALSE(fileExists(dir.file("models/a_large.lta")));
  }

  RunResult r = runLimited(limit, {dir.file("models"), "-jobs", "8"});
  EXPECT_EQ(r.status, 5) << r.out;
  std::vector<std::string> got = lines(r.out);
  ASSERT_GE(got.size(), 5u) << r.out;
  got.erase(got.begin());  // the banner
  std::sort(got.begin(), got.begin() + 3);
  EXPECT_EQ(got, (std::vector<std::string>{"OK    m0.ltb -> m0.lta", "OK    m1.ltb -> m1.lta", "OK    m2.ltb -> m2.lta",
                                           "FAILED a_large.ltb: " + MEMORY_STOP, "Converted: 3, Failed: 1", "Failed:",
                                           "a_large.ltb"}));
  EXPECT_EQ(tempFilesBelow(dir.path()), std::vector<std::string>{});
}

// An input that cannot be opened is that failure under -auto too: with
// descriptors scarce (ulimit -n) and many workers, a model whose -auto trial
// cannot open it never falls back to reading under the header's layout, which
// would stop (or write the wrong layout) for these Tron view models.
TEST(DescriptorLimit, AnInputThatCannotBeOpenedUnderAutoIsThatFailure) {
  if (underWine()) GTEST_SKIP() << "the limits of Linux do not reach korvex.exe through Wine";
  if (!fileExists("/usr/bin/prlimit")) GTEST_SKIP() << "prlimit is missing";
  if (SHADOW_MEMORY_SANITIZER != nullptr) {
    // The undefined-behaviour checks built with it open a pipe to test memory.
    GTEST_SKIP() << "the sanitizers of this build need descriptors of their own";
  }
  TempDir dir;
  fs::create_directories(dir.file("models"));
  const std::vector<std::uint8_t> model = exampleFileFor(P_TRON | P_VIEW);
  for (int i = 0; i < 200; ++i) writeFile(dir.file("models/m" + std::to_string(i) + ".ltb"), model);
  int unopened = 0;
  for (int run = 0; run < 5; ++run) {
    RunResult r = runLimited("--nofile=16", {dir.file("models"), "-auto", "-jobs", "16"});
    EXPECT_TRUE(r.status == 0 || r.status == 5) << r.status;
    for (const std::string& line : lines(r.out)) {
      if (line.starts_with("OK    ")) {
        EXPECT_TRUE(line.ends_with(" (Tron 2.0 view model)")) << line;
      }
      if (!line.starts_with("FAILED ")) continue;
      EXPECT_TRUE(line.ends_with(": Too many open files")) << line;
      unopened += line.find(".ltb: Too many open files") != std::string::npos;
    }
  }
  EXPECT_GT(unopened, 0) << "the limit left every input openable";
}

// Waits until a temporary file shows up in folder while the program runs.
bool waitForTempFile(StartedBinary& program, const std::string& folder) {
  while (program.running()) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (isTempName(it->path().filename().string())) return true;
    }
    usleep(200);
  }
  return false;
}

// A model whose writing prints a console line per mesh, far more than a small
// pipe holds: korvex blocks in the middle of writing until the pipe is read.
std::vector<std::uint8_t> manyMeshModel() {
  TModel m = exampleModel();
  TMesh part = m.meshes[1];
  for (int i = 0; i < 2000; ++i) {
    part.name = "Part" + std::to_string(i);
    m.meshes.push_back(part);
  }
  return buildLtb(m, P_ROE);
}

const std::string OLD_LTA = "(lt-model-0 an earlier conversion )\n";

TEST(Interrupt, RemovesTheTemporaryFileAndKeepsTheOldLta) {
  if (underWine()) GTEST_SKIP() << "POSIX signals; korvex.exe gets console events instead, which cannot be sent from here";
  const std::vector<std::uint8_t> model = manyMeshModel();
  const struct {
    int signal;
    bool ignoredAtStart;
  } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.ignoredAtStart ? " (ignored at start)" : ""));
    TempDir dir;
    writeFile(dir.file("big.ltb"), model);
    writeFile(dir.file("big.lta"), std::vector<std::uint8_t>(OLD_LTA.begin(), OLD_LTA.end()));
    std::vector<int> ignored;
    if (c.ignoredAtStart) ignored.push_back(c.signal);
    StartedBinary program({dir.file("big.ltb")}, 4096, ignored);
    program.readUntil("Saving to LTA... \n");
    ASSERT_TRUE(waitForTempFile(program, dir.path()));
    program.signal(c.signal);
    RunResult r = program.wait();
    if (c.ignoredAtStart) {
      // As under nohup: the run goes on and converts.
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(readFile(dir.file("big.lta")).ends_with(")\n"));
      EXPECT_NE(readFile(dir.file("big.lta")), OLD_LTA);
      // The old file is none korvex can show it wrote: kept beside.
      EXPECT_TRUE(sameBytes(readFile(dir.file("big.edited.lta")), OLD_LTA));
      EXPECT_EQ(dir.list(), (std::vector<std::string>{"big.edited.lta", "big.lta", "big.ltb"}));
    } else {
      EXPECT_EQ(r.status, 128 + c.signal);
      EXPECT_TRUE(sameBytes(readFile(dir.file("big.lta")), OLD_LTA));
      EXPECT_EQ(dir.list(), (std::vector<std::string>{"big.lta", "big.ltb"}));
    }
  }
}

TEST(Interrupt, FolderModeRemovesTheTemporaryFileOfEveryWorker) {
  if (underWine()) GTEST_SKIP() << "POSIX signals; korvex.exe gets console events instead, which cannot be sent from here";
  TModel m = exampleModel();
  m.meshes[1].lods[0] = simpleLod(1, 30000, 30000);
  const std::vector<std::uint8_t> model = buildLtb(m, P_ROE);
  TempDir reference, dir;
  writeFile(reference.file("m.ltb"), model);
  ASSERT_EQ(runBinary({reference.file("m.ltb")}).status, 0);
  const std::string converted = readFile(reference.file("m.lta"));

  const int files = 12;
  auto name = [](int i, const char* extension) { return std::string("m").append(std::to_string(i)).append(extension); };
  for (int i = 0; i < files; ++i) {
    writeFile(dir.file(name(i, ".ltb")), model);
    writeFile(dir.file(name(i, ".lta")), std::vector<std::uint8_t>(OLD_LTA.begin(), OLD_LTA.end()));
  }
  StartedBinary program({dir.path(), "-jobs", "4"});
  ASSERT_TRUE(waitForTempFile(program, dir.path()));
  program.signal(SIGTERM);
  RunResult r = program.wait();
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.out;
  EXPECT_EQ(tempFilesBelow(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(dir.list().size(), 2u * files);
  int untouched = 0;
  for (int i = 0; i < files; ++i) {
    std::string lta = readFile(dir.file(name(i, ".lta")));
    untouched += lta == OLD_LTA;
    EXPECT_TRUE(lta == OLD_LTA || lta == converted) << i;  // never a partial file
  }
  EXPECT_GT(untouched, 0);
}

}  // namespace
}  // namespace korvex::test
