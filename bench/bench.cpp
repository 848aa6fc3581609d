// korvex_bench: times korvex against the iostream baseline and against a
// plain copy of its own output (with dd's time beside it), on the large and
// the huge benchmark model under every game option: with the default jobs and
// with -jobs 1, and korvex.exe under Wine beside the Linux build; then the
// .glb run of the main option against its LTA run (time, peak memory).
//
//   korvex_bench run --korvex BIN --baseline BIN --dir DIR [--runs N]
//                    [--wine LOADER --windows EXE]
//   korvex_bench hostile --korvex BIN --dir DIR
//   korvex_bench preview --korvex BIN --dir DIR [--runs N]
//   korvex_bench generate DIR    (run by `run` as a child process)
//   korvex_bench generate-hostile DIR    (run by `hostile` as a child process)
//   korvex_bench generate-folder small|mid DIR    (run by `preview` as a child process)
//   korvex_bench copy SRC DST    (the copy limit, run as a child process)
//   korvex_bench copy-folder SRC DST    (the folder copy limit, the same)
//
// `hostile` converts the hostile table (small files that once took memory or
// time out of proportion to their size), to an LTA file, to standard output
// (-o -) and to a .glb, and fails unless every run ends in the file's exit
// status, within 64 MB + 4 x its size of peak memory and (the LTA file and the
// .glb) within its time target. `preview` times the large model with and without -preview,
// and a folder of SMALL_FOLDER_MODELS small and one of MID_FOLDER_MODELS
// mid-size models the same way (folder mode, -out to a folder of its own), in
// interleaved pairs: the figure is the median of the pairs' wall-time ratios;
// then it times folder mode on the mid-size folder against a copy of the
// folder's outputs on one thread per core, in pairs the same way.
// Which targets fail a run when missed and which are reported only is the
// table of targets.h.
//
// Every program is timed as a child process: wall time around fork and
// wait4, peak memory from wait4's rusage. The models are generated in a child
// too, so that the driver stays small and no child inherits a large peak.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "model/layouts.h"
#include "models.h"
#include "targets.h"

namespace {

using korvex::bench::OnMiss;
using korvex::bench::TargetId;
using korvex::test::P_ROE;
using korvex::test::P_VIEW;

// A target's line in the bench's Targets block: the figure, the limit and the
// verdict; false when a checked target missed.
bool printTarget(TargetId id, double figure) {
  const korvex::bench::Target& t = korvex::bench::target(id);
  char limit[32];
  std::snprintf(limit, sizeof limit, "(at most %g%s)", t.limit, t.unit);
  std::printf("  %-44s %7.2f  %-17s %s\n", t.what, figure, limit, korvex::bench::verdict(id, figure));
  return korvex::bench::passes(id, figure);
}

// After a bench's rows: every reported target that missed, with its figure.
void printReportedMisses(const std::vector<std::pair<TargetId, double>>& figures) {
  bool any = false;
  for (const auto& [id, figure] : figures) any = any || !korvex::bench::met(id, figure);
  if (!any) return;
  std::printf("Reported only, not checked:\n");
  for (const auto& [id, figure] : figures) korvex::bench::printReportedMiss(id, figure);
}

struct GameOption {
  std::string name;  // file name part
  std::vector<std::string> args;
  std::uint16_t profile;
};

// Every word of every layout ("roe", "tron", "satk", "carms"), then each layout
// with -view ("roe_view", ...). The first one is the main option: its baseline
// figures are medians.
std::vector<GameOption> gameOptions() {
  std::vector<GameOption> options;
  for (const korvex::Layout& layout : korvex::LAYOUTS) {
    for (std::string_view word : {layout.option, layout.alias}) {
      if (!word.empty()) options.push_back({std::string(word.substr(1)), {std::string(word)}, layout.game});
    }
  }
  for (const korvex::Layout& layout : korvex::LAYOUTS) {
    std::string word(layout.option);
    options.push_back({word.substr(1) + "_view", {word, "-view"}, static_cast<std::uint16_t>(layout.game | P_VIEW)});
  }
  return options;
}
const std::vector<GameOption> GAME_OPTIONS = gameOptions();

struct ModelSize {
  const char* name;
  unsigned scale;
};
const ModelSize MODELS[] = {{"large", 1}, {"huge", 5}};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "korvex_bench: %s\n", message.c_str());
  std::exit(1);
}

std::string ltbPath(const std::string& dir, const char* model, const GameOption& o) {
  return dir + "/" + model + "_" + o.name + ".ltb";
}

std::string ltaOf(const std::string& ltb) { return ltb.substr(0, ltb.size() - 3) + "lta"; }

std::uint64_t fileSize(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) fail("cannot stat " + path);
  return static_cast<std::uint64_t>(st.st_size);
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    fail("cannot write " + path);
  }
}

// Each model under each option, twice: the baseline writes its output beside
// its own copy of the input, in DIR/baseline.
int generate(const std::string& dir) {
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/baseline").c_str(), 0755);
  for (const ModelSize& m : MODELS) {
    for (const GameOption& o : GAME_OPTIONS) {
      std::vector<std::uint8_t> bytes = korvex::test::buildLtb(korvex::bench::benchModel(m.scale, o.profile), o.profile);
      writeBytes(ltbPath(dir, m.name, o), bytes);
      writeBytes(ltbPath(dir + "/baseline", m.name, o), bytes);
    }
  }
  return 0;
}

// The copy limit: a plain read/write loop on the descriptors through a 1 MiB
// buffer, the cost of reading and writing the bytes. The buffer is page-aligned
// as dd's is: the kernel copies into and out of a misaligned one several times
// slower, which made an earlier copy take twice dd's time.
bool copyDescriptor(int in, int out, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = read(in, buffer, size);
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w <= 0) return false;
      done += w;
    }
  }
}

constexpr std::size_t COPY_BUFFER = std::size_t{1} << 20;

int copyFile(const char* from, const char* to) {
  int in = open(from, O_RDONLY);
  int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) return 1;
  char* buffer = static_cast<char*>(std::aligned_alloc(4096, COPY_BUFFER));
  if (buffer == nullptr) return 1;
  const bool copied = copyDescriptor(in, out, buffer, COPY_BUFFER);
  std::free(buffer);
  return copied && close(in) == 0 && close(out) == 0 ? 0 : 1;
}

// The folder copy limit: every file of a folder (no subfolders) copied into
// another as copyFile does, on one thread per core, each taking the next file.
int copyFolder(const std::string& from, const std::string& to) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  if (mkdir(to.c_str(), 0755) != 0) return 1;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < names.size(); i = next++) {
        if (copyFile((from + "/" + names[i]).c_str(), (to + "/" + names[i]).c_str()) != 0) failed = true;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  return failed ? 1 : 0;
}

struct Sample {
  double seconds = 0;
  double peakMb = 0;
  double cpuSeconds = 0;   // user + system of every thread: the work done, without the waits for the disk
  double userSeconds = 0;  // user alone
};

// Where a timed run writes: the file (or folder) is removed before each run,
// so that every program writes new files (replacing one makes the run pay for
// freeing the old one, a tenth of a second for the large model's), and the
// folder the program runs in ("" for this one).
struct RunPlace {
  std::string output;
  std::string cwd;
  bool quietErrors = false;  // standard error discarded too (where -o - puts the console text)
};

// Runs argv (a path, or a name looked up in PATH) with standard output
// discarded (and standard error with place.quietErrors); fails unless it exits
// with status.
Sample runTimed(const std::vector<std::string>& argv, int status = 0, const RunPlace& place = {}) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  if (!place.output.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(place.output, ignored);
  }
  // Every run starts with the page cache's dirty data written out, so that no
  // run pays for the writes of the one before it (or of the model generator).
  sync();
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) fail("fork failed");
  if (pid == 0) {
    int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, 1);
    if (devNull >= 0 && place.quietErrors) dup2(devNull, 2);
    if (!place.cwd.empty() && chdir(place.cwd.c_str()) != 0) _exit(127);
    execvp(args[0], args.data());
    _exit(127);
  }
  int waitStatus = 0;
  struct rusage usage;
  if (wait4(pid, &waitStatus, 0, &usage) != pid) fail("wait4 failed");
  auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != status) {
    std::string command;
    for (const std::string& a : argv) command += " " + a;
    fail("failed:" + command + (WIFEXITED(waitStatus) ? " (exit status " + std::to_string(WEXITSTATUS(waitStatus)) + ")"
                                                        : " (killed by a signal)"));
  }
  Sample s;
  s.seconds = std::chrono::duration<double>(end - start).count();
  s.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
  s.userSeconds = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
  s.cpuSeconds = s.userSeconds + static_cast<double>(usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
  return s;
}

// The median of each figure over the samples.
Sample medianOf(const std::vector<Sample>& samples) {
  std::vector<double> seconds, peaks, cpu, user;
  for (const Sample& s : samples) {
    seconds.push_back(s.seconds);
    peaks.push_back(s.peakMb);
    cpu.push_back(s.cpuSeconds);
    user.push_back(s.userSeconds);
  }
  for (std::vector<double>* v : {&seconds, &peaks, &cpu, &user}) std::sort(v->begin(), v->end());
  std::size_t m = samples.size() / 2;
  return {seconds[m], peaks[m], cpu[m], user[m]};
}

// The median of each figure over runs runs.
Sample median(const std::vector<std::string>& argv, int runs, const RunPlace& place) {
  std::vector<Sample> samples;
  for (int i = 0; i < runs; ++i) samples.push_back(runTimed(argv, 0, place));
  return medianOf(samples);
}

// The medians of two programs run in turn, so that both meet the machine in
// the same state (the disk's writing, the caches).
std::pair<Sample, Sample> mediansInTurn(const std::vector<std::string>& a, const RunPlace& placeA,
                                        const std::vector<std::string>& b, const RunPlace& placeB, int runs) {
  std::vector<Sample> first, second;
  for (int i = 0; i < runs; ++i) {
    first.push_back(runTimed(a, 0, placeA));
    second.push_back(runTimed(b, 0, placeB));
  }
  return {medianOf(first), medianOf(second)};
}

bool sameContent(const std::string& a, const std::string& b) {
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa != nullptr && fb != nullptr;
  std::vector<char> ba(std::size_t{1} << 20), bb(std::size_t{1} << 20);
  while (same) {
    std::size_t na = std::fread(ba.data(), 1, ba.size(), fa);
    std::size_t nb = std::fread(bb.data(), 1, bb.size(), fb);
    if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) same = false;
    if (na == 0) break;
  }
  if (fa != nullptr) std::fclose(fa);
  if (fb != nullptr) std::fclose(fb);
  return same;
}

// True when windows holds linux with every "\n" written as "\r\n".
bool sameWithCrlf(const std::string& linux, const std::string& windows) {
  std::FILE* fl = std::fopen(linux.c_str(), "rb");
  std::FILE* fw = std::fopen(windows.c_str(), "rb");
  bool same = fl != nullptr && fw != nullptr;
  std::vector<char> bl(std::size_t{1} << 20), expected, bw;
  while (same) {
    std::size_t n = std::fread(bl.data(), 1, bl.size(), fl);
    expected.clear();
    for (std::size_t i = 0; i < n; ++i) {
      if (bl[i] == '\n') expected.push_back('\r');
      expected.push_back(bl[i]);
    }
    bw.resize(expected.size() + 1);  // one more: the Windows file must end here too when the other does
    std::size_t m = std::fread(bw.data(), 1, n == 0 ? 1 : expected.size(), fw);
    if (m != expected.size() || std::memcmp(bw.data(), expected.data(), m) != 0) same = false;
    if (n == 0) break;
  }
  if (fl != nullptr) std::fclose(fl);
  if (fw != nullptr) std::fclose(fw);
  return same;
}

struct Row {
  std::uint64_t ltbBytes = 0;
  std::uint64_t ltaBytes = 0;
  Sample korvex, oneJob, baseline, copy, dd, windows;
  bool haveBaseline = false, haveWindows = false;
  int baselineRuns = 0;
  bool identical = false;        // the baseline's output is korvex's
  bool oneJobIdentical = false;  // -jobs 1 writes what the default jobs write
  bool windowsIdentical = false; // korvex.exe writes it with "\r\n" line ends
};

// The main option's .glb run beside its LTA run, for one model.
struct GlbRow {
  std::uint64_t ltbBytes = 0, glbBytes = 0;
  Sample lta, glb;
  bool oneJobIdentical = false;  // -jobs 1 writes the same .glb
};

double mb(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

// A sample's peak in MB (10^6 bytes): ru_maxrss counts KiB.
double peakMegabytes(const Sample& s) { return s.peakMb * 1.048576; }

// Targets of the whole run: what the table says of them at the end. The copy
// against dd and the Windows user time are short runs whose figures move by
// several per cent from one run to the next (user time is told from system
// time at timer ticks), so they are judged on the sums over a model's rows,
// with the worst row beside them.
struct Targets {
  double worstCopyRatio = 0;      // korvex (default jobs) / copy, at most 2.5
  double worstCpuRatio = 0;       // CPU of the default jobs / CPU of -jobs 1, at most 1.3
  double cpuSum[2] = {0, 0}, oneJobCpuSum[2] = {0, 0};  // per model, shown beside the worst row
  double worstPeakGrowth = -1e9;  // peak of the default jobs - peak of -jobs 1, at most 64 MB
  double copySum[2] = {0, 0}, ddSum[2] = {0, 0};  // per model; dd within 10 % of the copy
  double worstCopyDd = 0;
  double windowsUserSum = 0, linuxUserSum = 0;  // the large model's rows; at most 1.3
  double worstWindowsUser = 0;
};

int run(int argc, char** argv) {
  std::string self = argv[0], korvexBin, baselineBin, dir, wine, windowsBin;
  int runs = 5;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    if (key == "--korvex") korvexBin = argv[i + 1];
    else if (key == "--baseline") baselineBin = argv[i + 1];
    else if (key == "--dir") dir = argv[i + 1];
    else if (key == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (key == "--wine") wine = argv[i + 1];
    else if (key == "--windows") windowsBin = argv[i + 1];
    else fail("unknown argument " + key);
  }
  if (korvexBin.empty() || baselineBin.empty() || dir.empty()) {
    fail("usage: korvex_bench run --korvex BIN --baseline BIN --dir DIR [--runs N] [--wine LOADER --windows EXE]");
  }
  if (self.find('/') == std::string::npos) fail("run korvex_bench with a path");
  const bool withWindows = !wine.empty() && !windowsBin.empty();

  std::printf("Generating the models in %s ...\n", dir.c_str());
  std::fflush(stdout);
  Sample gen = runTimed({self, "generate", dir});
  std::printf("done in %.1f s. Medians of %d runs; MB = 10^6 bytes; times are wall seconds, CPU is user + system\n"
              "of every thread. korvex runs with the default jobs and with -jobs 1; copy is a read/write loop\n"
              "through a 1 MiB buffer, dd is dd bs=1M on the same file.\n",
              gen.seconds, runs);
  std::printf("Baseline: median of %d runs for -%s, one run for the other options of the large model.\n", runs,
              GAME_OPTIONS.front().name.c_str());
  if (withWindows) {
    std::printf("Windows: korvex.exe under %s on every option of the large model and -%s of the huge one;\n"
                "user is its user time, win/lin that over the Linux build's user time (default jobs).\n",
                wine.c_str(), GAME_OPTIONS.front().name.c_str());
  } else {
    std::printf("Windows: not measured (no --wine and --windows).\n");
  }
  std::printf("\n");

  std::vector<std::vector<Row>> rows;
  GlbRow glbRows[std::size(MODELS)];
  Targets targets;
  bool allIdentical = true;
  for (std::size_t model = 0; model < std::size(MODELS); ++model) {
    const ModelSize& m = MODELS[model];
    std::printf("%s model\n", m.name);
    std::printf("%-10s %6s | %-30s | %-13s | %-7s | %-13s | %-31s | %-21s |\n", "", "", "korvex, default jobs",
                "-jobs 1", "iostr", "copy limit", "ratios", "Windows (Wine)");
    std::printf("%-10s %6s | %6s %6s %6s %7s | %6s %6s | %7s | %6s %6s | %7s %7s %7s %7s | %6s %6s %7s | checks\n",
                "option", "LTA MB", "s", "MB/s", "CPU s", "peak MB", "s", "CPU s", "s", "copy", "dd", "k/copy",
                "k1/copy", "CPU/CPU1", "k/iostr", "s", "user", "win/lin");
    std::vector<Row>& modelRows = rows.emplace_back();
    for (std::size_t i = 0; i < GAME_OPTIONS.size(); ++i) {
      const GameOption& o = GAME_OPTIONS[i];
      Row row;
      std::string input = ltbPath(dir, m.name, o);
      std::string output = ltaOf(input);
      std::vector<std::string> korvexArgs = {korvexBin, input};
      korvexArgs.insert(korvexArgs.end(), o.args.begin(), o.args.end());
      // One thread, into a file of its own, which must be the same document;
      // the two run in turn.
      const std::string oneJobOutput = dir + "/jobs1.lta";
      std::vector<std::string> oneJobArgs = korvexArgs;
      oneJobArgs.insert(oneJobArgs.end(), {"-jobs", "1", "-o", oneJobOutput});
      std::tie(row.korvex, row.oneJob) = mediansInTurn(korvexArgs, {output, ""}, oneJobArgs, {oneJobOutput, ""}, runs);
      row.ltbBytes = fileSize(input);
      row.ltaBytes = fileSize(output);
      row.oneJobIdentical = sameContent(output, oneJobOutput);
      std::remove(oneJobOutput.c_str());
      allIdentical = allIdentical && row.oneJobIdentical;

      const std::string copyOutput = dir + "/copy.lta";
      row.copy = median({self, "copy", output, copyOutput}, runs, {copyOutput, ""});
      row.dd = median({"dd", "if=" + output, "of=" + copyOutput, "bs=1M", "status=none"}, runs, {copyOutput, ""});

      row.baselineRuns = i == 0 ? runs : m.scale == 1 ? 1 : 0;
      if (row.baselineRuns > 0) {
        std::string baselineInput = ltbPath(dir + "/baseline", m.name, o);
        // The baseline is the iostream way on one thread, as korvex was before
        // its writer used threads.
        std::vector<std::string> baselineArgs = {baselineBin, baselineInput, "-jobs", "1"};
        baselineArgs.insert(baselineArgs.end(), o.args.begin(), o.args.end());
        row.baseline = median(baselineArgs, row.baselineRuns, {ltaOf(baselineInput), ""});
        row.haveBaseline = true;
        row.identical = sameContent(output, ltaOf(baselineInput));
        allIdentical = allIdentical && row.identical;
      }

      if (withWindows && (m.scale == 1 || i == 0)) {
        // Relative names from the models folder: Wine takes them as they are.
        std::string name = input.substr(dir.size() + 1);
        std::vector<std::string> windowsArgs = {wine, windowsBin, name};
        windowsArgs.insert(windowsArgs.end(), o.args.begin(), o.args.end());
        windowsArgs.insert(windowsArgs.end(), {"-o", "windows.lta"});
        row.windows = median(windowsArgs, runs, {dir + "/windows.lta", dir});
        row.haveWindows = true;
        row.windowsIdentical = sameWithCrlf(output, dir + "/windows.lta");
        std::remove((dir + "/windows.lta").c_str());
        allIdentical = allIdentical && row.windowsIdentical;
      }

      // The row's files go, so that every row meets the page cache as the
      // first one did (the files of earlier rows would pile up in it: several
      // GB by the huge model's last rows).
      std::remove(output.c_str());
      std::remove(copyOutput.c_str());
      if (row.haveBaseline) std::remove(ltaOf(ltbPath(dir + "/baseline", m.name, o)).c_str());

      double copyRatio = row.korvex.seconds / row.copy.seconds;
      double cpuRatio = row.korvex.cpuSeconds / row.oneJob.cpuSeconds;
      std::printf("%-10s %6.1f | %6.3f %6.1f %6.3f %7.1f | %6.3f %6.3f |", o.name.c_str(), mb(row.ltaBytes),
                  row.korvex.seconds, mb(row.ltaBytes) / row.korvex.seconds, row.korvex.cpuSeconds, row.korvex.peakMb,
                  row.oneJob.seconds, row.oneJob.cpuSeconds);
      if (row.haveBaseline) {
        std::printf(" %7.3f |", row.baseline.seconds);
      } else {
        std::printf(" %7s |", "-");
      }
      std::printf(" %6.3f %6.3f | %7.2f %7.2f %7.2f", row.copy.seconds, row.dd.seconds, copyRatio,
                  row.oneJob.seconds / row.copy.seconds, cpuRatio);
      if (row.haveBaseline) {
        std::printf(" %7.3f |", row.korvex.seconds / row.baseline.seconds);
      } else {
        std::printf(" %7s |", "-");
      }
      if (row.haveWindows) {
        std::printf(" %6.3f %6.3f %7.2f |", row.windows.seconds, row.windows.userSeconds,
                    row.windows.userSeconds / row.korvex.userSeconds);
      } else {
        std::printf(" %6s %6s %7s |", "-", "-", "-");
      }
      std::printf(" %s", row.oneJobIdentical ? "jobs1=" : "JOBS1 DIFFERS");
      if (row.haveBaseline) std::printf(" %s", row.identical ? "iostr=" : "IOSTREAM DIFFERS");
      if (row.haveWindows) std::printf(" %s", row.windowsIdentical ? "win=" : "WINDOWS DIFFERS");
      std::printf("\n");
      std::fflush(stdout);

      targets.worstCopyRatio = std::max(targets.worstCopyRatio, copyRatio);
      targets.worstCpuRatio = std::max(targets.worstCpuRatio, cpuRatio);
      targets.cpuSum[model] += row.korvex.cpuSeconds;
      targets.oneJobCpuSum[model] += row.oneJob.cpuSeconds;
      targets.worstPeakGrowth = std::max(targets.worstPeakGrowth, row.korvex.peakMb - row.oneJob.peakMb);
      targets.copySum[model] += row.copy.seconds;
      targets.ddSum[model] += row.dd.seconds;
      targets.worstCopyDd = std::max(targets.worstCopyDd, std::abs(row.copy.seconds / row.dd.seconds - 1));
      if (row.haveWindows && m.scale == 1) {
        targets.windowsUserSum += row.windows.userSeconds;
        targets.linuxUserSum += row.korvex.userSeconds;
        targets.worstWindowsUser =
            std::max(targets.worstWindowsUser, row.windows.userSeconds / row.korvex.userSeconds);
      }
      modelRows.push_back(row);
    }
    std::printf("\n");

    // The .glb run of the main option against its LTA run, in turn; and
    // once with -jobs 1, which must write the same bytes.
    const GameOption& main = GAME_OPTIONS.front();
    GlbRow& g = glbRows[model];
    const std::string input = ltbPath(dir, m.name, main);
    const std::string glbOutput = input.substr(0, input.size() - 3) + "glb";
    std::vector<std::string> ltaArgs = {korvexBin, input};
    ltaArgs.insert(ltaArgs.end(), main.args.begin(), main.args.end());
    std::vector<std::string> glbArgs = ltaArgs;
    glbArgs.push_back("-glb");
    std::tie(g.lta, g.glb) = mediansInTurn(ltaArgs, {ltaOf(input), ""}, glbArgs, {glbOutput, ""}, runs);
    g.ltbBytes = fileSize(input);
    g.glbBytes = fileSize(glbOutput);
    const std::string oneJobGlb = dir + "/jobs1.glb";
    std::vector<std::string> oneJobGlbArgs = glbArgs;
    oneJobGlbArgs.insert(oneJobGlbArgs.end(), {"-jobs", "1", "-o", oneJobGlb});
    runTimed(oneJobGlbArgs, 0, {oneJobGlb, ""});
    g.oneJobIdentical = sameContent(glbOutput, oneJobGlb);
    allIdentical = allIdentical && g.oneJobIdentical;
    std::remove(oneJobGlb.c_str());
    std::remove(glbOutput.c_str());
    std::remove(ltaOf(input).c_str());
  }

  std::printf("huge/large     time ratio  CPU time ratio  LTA size ratio   peak MB large (limit)   peak MB huge (limit)\n");
  for (std::size_t i = 0; i < GAME_OPTIONS.size(); ++i) {
    const Row& large = rows[0][i];
    const Row& huge = rows[1][i];
    auto limit = [](const Row& r) { return 3 * mb(r.ltbBytes) + 20; };
    std::printf("%-10s %15.2f %15.2f %15.2f %14.1f (%6.1f) %14.1f (%6.1f)\n", GAME_OPTIONS[i].name.c_str(),
                huge.korvex.seconds / large.korvex.seconds, huge.korvex.cpuSeconds / large.korvex.cpuSeconds,
                static_cast<double>(huge.ltaBytes) / large.ltaBytes,
                large.korvex.peakMb, limit(large), huge.korvex.peakMb, limit(huge));
  }
  std::remove((dir + "/copy.lta").c_str());

  std::printf("\n.glb against LTA, -%s, default jobs, run in turn   LTA s  .glb s  .glb/LTA   LTA peak  .glb peak"
              "  (limit)  .glb MB\n",
              GAME_OPTIONS.front().name.c_str());
  double worstGlbRatio = 0, worstGlbPeakOver = -1e9;
  for (std::size_t model = 0; model < std::size(MODELS); ++model) {
    const GlbRow& g = glbRows[model];
    const double ratio = g.glb.seconds / g.lta.seconds;
    const double ltaPeak = peakMegabytes(g.lta), glbPeak = peakMegabytes(g.glb);
    const double limit = 3 * mb(g.ltbBytes) + 20;
    std::printf("%-5s %43s %7.3f %7.3f %9.2f %9.1f %10.1f %8.1f %8.1f  %s\n", MODELS[model].name, "", g.lta.seconds,
                g.glb.seconds, ratio, ltaPeak, glbPeak, limit, mb(g.glbBytes),
                g.oneJobIdentical ? "jobs1=" : "JOBS1 DIFFERS");
    worstGlbRatio = std::max(worstGlbRatio, ratio);
    worstGlbPeakOver = std::max(worstGlbPeakOver, glbPeak - limit);
  }

  std::printf("\nTargets (checked ones fail the run when missed; see bench/targets.h):\n");
  std::vector<std::pair<TargetId, double>> figures = {{TargetId::CopyRatio, targets.worstCopyRatio},
                                                      {TargetId::CpuRatio, targets.worstCpuRatio}};
  bool checkedMet = printTarget(TargetId::CopyRatio, targets.worstCopyRatio);
  checkedMet = printTarget(TargetId::CpuRatio, targets.worstCpuRatio) && checkedMet;
  std::printf("  (CPU default jobs / -jobs 1, summed rows: %.2f large, %.2f huge)\n",
              targets.cpuSum[0] / targets.oneJobCpuSum[0], targets.cpuSum[1] / targets.oneJobCpuSum[1]);
  checkedMet = printTarget(TargetId::PeakGrowth, targets.worstPeakGrowth) && checkedMet;
  figures.emplace_back(TargetId::PeakGrowth, targets.worstPeakGrowth);
  double worstCopyDdSum = 0;
  for (std::size_t model = 0; model < std::size(MODELS); ++model) {
    double off = 100 * std::abs(targets.copySum[model] / targets.ddSum[model] - 1);
    std::printf("  (copy against dd, %s model, summed rows: %.1f %%)\n", MODELS[model].name, off);
    worstCopyDdSum = std::max(worstCopyDdSum, off);
  }
  checkedMet = printTarget(TargetId::CopyAgainstDd, worstCopyDdSum) && checkedMet;
  figures.emplace_back(TargetId::CopyAgainstDd, worstCopyDdSum);
  std::printf("  (copy against dd, worst row: %.0f %%)\n", 100 * targets.worstCopyDd);
  checkedMet = printTarget(TargetId::GlbRunWall, worstGlbRatio) && checkedMet;
  figures.emplace_back(TargetId::GlbRunWall, worstGlbRatio);
  checkedMet = printTarget(TargetId::GlbRunPeak, worstGlbPeakOver) && checkedMet;
  figures.emplace_back(TargetId::GlbRunPeak, worstGlbPeakOver);
  if (withWindows) {
    double ratio = targets.windowsUserSum / targets.linuxUserSum;
    checkedMet = printTarget(TargetId::WindowsUser, ratio) && checkedMet;
    figures.emplace_back(TargetId::WindowsUser, ratio);
    std::printf("  (Windows user / Linux user, worst row: %.2f)\n", targets.worstWindowsUser);
  }
  printReportedMisses(figures);
  if (!allIdentical) {
    std::printf("\nAn output differs: the iostream baseline's, a -jobs 1 run's or korvex.exe's from korvex's.\n");
    return 1;
  }
  std::printf("\nEvery output is byte-identical to korvex's: the iostream baseline's and the -jobs 1 runs' (LTA and .glb),%s\n",
              withWindows ? " and korvex.exe's with \"\\r\\n\" line ends." : " (korvex.exe not run).");
  if (!checkedMet) {
    std::printf("A checked target was missed.\n");
    return 1;
  }
  return 0;
}

std::string hostilePath(const std::string& dir, std::size_t i) {
  return dir + "/" + korvex::bench::HOSTILE_CASES[i].name + ".ltb";
}

int generateHostile(const std::string& dir) {
  mkdir(dir.c_str(), 0755);
  for (std::size_t i = 0; i < korvex::bench::HOSTILE_CASE_COUNT; ++i) {
    writeBytes(hostilePath(dir, i), korvex::test::buildLtb(korvex::bench::hostileModel(i), P_ROE));
  }
  return 0;
}

// The folder benchmarks: small and mid-size models, each a little different,
// as a small game's model folders hold them.
constexpr unsigned SMALL_FOLDER_MODELS = 400;
constexpr unsigned MID_FOLDER_MODELS = 1100;

int generateFolder(const std::string& kind, const std::string& dir) {
  const bool small = kind == "small";
  mkdir(dir.c_str(), 0755);
  for (unsigned i = 0; i < (small ? SMALL_FOLDER_MODELS : MID_FOLDER_MODELS); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/model_%04u.ltb", i);
    const korvex::test::TModel model = small ? korvex::bench::smallModel(i, P_ROE) : korvex::bench::midModel(i, P_ROE);
    writeBytes(dir + name, korvex::test::buildLtb(model, P_ROE));
  }
  return 0;
}

int hostile(int argc, char** argv) {
  std::string self = argv[0], korvexBin, dir;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    if (key == "--korvex") korvexBin = argv[i + 1];
    else if (key == "--dir") dir = argv[i + 1];
    else fail("unknown argument " + key);
  }
  if (korvexBin.empty() || dir.empty()) fail("usage: korvex_bench hostile --korvex BIN --dir DIR");
  if (self.find('/') == std::string::npos) fail("run korvex_bench with a path");
  runTimed({self, "generate-hostile", dir});
  // -o - writes its document through the temporary folder: this one, so that
  // the few GB of the largest go where the LTA files go.
  setenv("TMPDIR", dir.c_str(), 1);

  std::printf("Hostile files, one run each with -roe, -roe -o -, -roe -glb and -auto; MB = 10^6 bytes, peak\n"
              "limit 64 MB + 4 x LTB (what folder mode expects a conversion to take) for all four, time limit\n"
              "for the LTA file's and the .glb's.\n");
  std::printf("%-15s %-62s %9s %9s %6s %9s %9s %9s %9s %9s %9s %9s %9s %9s  %s\n", "file", "", "LTB MB", "LTA MB",
              "exit", "s", "-o - s", ".glb s", "-auto s", "limit s", "peak MB", "-o - peak", ".glb peak",
              "-auto peak", "limit MB");
  bool allMet = true;
  for (std::size_t i = 0; i < korvex::bench::HOSTILE_CASE_COUNT; ++i) {
    const korvex::bench::HostileCase& c = korvex::bench::HOSTILE_CASES[i];
    std::string input = hostilePath(dir, i);
    std::string output = ltaOf(input);
    std::remove(output.c_str());
    Sample s = runTimed({korvexBin, input, "-roe"}, c.status);
    struct stat st;
    std::uint64_t ltaBytes = stat(output.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    std::remove(output.c_str());  // a few GB for some of them
    RunPlace quiet;
    quiet.quietErrors = true;
    Sample o = runTimed({korvexBin, input, "-roe", "-o", "-"}, c.status, quiet);
    const std::string glbOutput = input.substr(0, input.size() - 3) + "glb";
    std::remove(glbOutput.c_str());
    Sample g = runTimed({korvexBin, input, "-roe", "-glb"}, c.status);
    std::remove(glbOutput.c_str());
    // -auto keeps the console text of the trial it chooses: never more than a bound.
    Sample a = runTimed({korvexBin, input, "-auto"}, c.status);
    std::remove(output.c_str());
    std::uint64_t ltbBytes = fileSize(input);
    double peakMb = peakMegabytes(s);
    double glbPeakMb = peakMegabytes(g);
    double stdoutPeakMb = peakMegabytes(o);
    double autoPeakMb = peakMegabytes(a);
    double peakLimit = 64 + 4 * mb(ltbBytes);
    const double memoryFigure = std::max({peakMb, glbPeakMb, stdoutPeakMb, autoPeakMb}) / peakLimit;
    const double timeFigure = c.maxSeconds > 0 ? std::max(s.seconds, g.seconds) / c.maxSeconds : 0;
    const bool rowPasses = korvex::bench::passes(TargetId::HostileMemory, memoryFigure) &&
                           korvex::bench::passes(TargetId::HostileTime, timeFigure);
    allMet = allMet && rowPasses;
    const char* verdict = !korvex::bench::met(TargetId::HostileMemory, memoryFigure)
                              ? korvex::bench::verdict(TargetId::HostileMemory, memoryFigure)
                              : korvex::bench::verdict(TargetId::HostileTime, timeFigure);
    char timeLimit[32] = "-";
    if (c.maxSeconds > 0) std::snprintf(timeLimit, sizeof timeLimit, "%.2f", c.maxSeconds);
    std::printf("%-15s %-62s %9.3f %9.1f %6d %9.3f %9.3f %9.3f %9.3f %9s %9.1f %9.1f %9.1f %9.1f %9.1f  %s\n",
                c.name, c.what, mb(ltbBytes), mb(ltaBytes), c.status, s.seconds, o.seconds, g.seconds, a.seconds,
                timeLimit, peakMb, stdoutPeakMb, glbPeakMb, autoPeakMb, peakLimit, verdict);
    std::fflush(stdout);
  }
  if (!allMet) {
    std::printf("\nA hostile file missed its memory or time target.\n");
    return 1;
  }
  std::printf("\nEvery hostile file met its targets.\n");
  return 0;
}

// Prints a row of two runs and gives its figure: the median over runs pairs,
// taken in turn, of the second's wall time over the first's (beside it the
// medians of each and of the CPU times).
double pairRow(TargetId id, const char* what, const std::vector<std::string>& plainArgs,
                  const RunPlace& plainPlace, const std::vector<std::string>& previewArgs,
                  const RunPlace& previewPlace, int runs) {
  std::vector<Sample> plain, withPicture;
  std::vector<double> ratios;
  for (int i = 0; i < runs; ++i) {
    plain.push_back(runTimed(plainArgs, 0, plainPlace));
    withPicture.push_back(runTimed(previewArgs, 0, previewPlace));
    ratios.push_back(withPicture.back().seconds / plain.back().seconds);
  }
  std::sort(ratios.begin(), ratios.end());
  const double ratio = ratios[ratios.size() / 2];
  const Sample a = medianOf(plain), b = medianOf(withPicture);
  std::printf("%-36s %8.3f %8.3f %7.2f %8.3f %8.3f %7.2f  %s\n", what, a.seconds, b.seconds, ratio, a.cpuSeconds,
              b.cpuSeconds, b.cpuSeconds / a.cpuSeconds, korvex::bench::verdict(id, ratio));
  std::fflush(stdout);
  return ratio;
}

int preview(int argc, char** argv) {
  std::string self = argv[0], korvexBin, dir;
  int runs = 11;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    if (key == "--korvex") korvexBin = argv[i + 1];
    else if (key == "--dir") dir = argv[i + 1];
    else if (key == "--runs") runs = std::max(5, std::atoi(argv[i + 1]));
    else fail("unknown argument " + key);
  }
  if (korvexBin.empty() || dir.empty()) fail("usage: korvex_bench preview --korvex BIN --dir DIR [--runs N]");
  if (self.find('/') == std::string::npos) fail("run korvex_bench with a path");
  mkdir(dir.c_str(), 0755);
  std::string input = dir + "/large_roe.ltb";
  writeBytes(input, korvex::test::buildLtb(korvex::bench::benchModel(1, P_ROE), P_ROE));
  const std::string smallFolder = dir + "/small", midFolder = dir + "/folder";
  runTimed({self, "generate-folder", "small", smallFolder});
  runTimed({self, "generate-folder", "mid", midFolder});

  std::printf("-preview against the same run without it (-roe), %d pairs of runs taken in turn; ratio: the median "
              "of the pairs' wall-time ratios (the times and CPU times: medians of each)\n",
              runs);
  std::printf("%-36s %8s %8s %7s %8s %8s %7s\n", "", "s", "preview", "ratio", "CPU s", "preview", "ratio");
  const std::string lta = ltaOf(input), png = input.substr(0, input.size() - 3) + "png";
  // Both replace the files of the run before, as a user's second run does.
  const double largeRatio = pairRow(TargetId::PreviewLarge, "the large model", {korvexBin, input, "-roe"}, {},
                                       {korvexBin, input, "-roe", "-preview"}, {}, runs);
  std::remove(lta.c_str());
  std::remove(png.c_str());
  const std::string plainOut = dir + "/out", previewOut = dir + "/out_preview";
  auto folderRow = [&](TargetId id, const std::string& folder, unsigned count, const char* kind) {
    char what[64];
    std::snprintf(what, sizeof what, "a folder of %u %s models", count, kind);
    return pairRow(id, what, {korvexBin, folder, "-roe", "-out", plainOut}, {plainOut, ""},
                      {korvexBin, folder, "-roe", "-preview", "-out", previewOut}, {previewOut, ""}, runs);
  };
  const double smallRatio = folderRow(TargetId::PreviewSmallFolder, smallFolder, SMALL_FOLDER_MODELS, "small");
  const double midRatio = folderRow(TargetId::PreviewFolder, midFolder, MID_FOLDER_MODELS, "mid-size");
  std::error_code ignored;
  std::filesystem::remove_all(previewOut, ignored);

  // Folder mode against the copy of its own outputs (the mid-size folder's,
  // left by its last run without -preview) on one thread per core.
  std::printf("\nA folder conversion (-roe, default jobs) against a parallel copy of its outputs (%u threads), %d "
              "pairs taken in turn; ratio: the median of the pairs' wall-time ratios\n",
              std::max(1u, std::thread::hardware_concurrency()), runs);
  std::printf("%-36s %8s %8s %7s %8s %8s %7s\n", "", "copy s", "korvex", "ratio", "CPU s", "korvex", "ratio");
  const std::string convertOut = dir + "/out_convert", copyOut = dir + "/out_copy";
  char what[64];
  std::snprintf(what, sizeof what, "a folder of %u mid-size models", MID_FOLDER_MODELS);
  const double copyRatio = pairRow(TargetId::FolderCopy, what, {self, "copy-folder", plainOut, copyOut}, {copyOut, ""},
                                   {korvexBin, midFolder, "-roe", "-out", convertOut}, {convertOut, ""}, runs);
  for (const std::string& folder : {plainOut, convertOut, copyOut}) std::filesystem::remove_all(folder, ignored);
  printReportedMisses({{TargetId::PreviewLarge, largeRatio},
                       {TargetId::PreviewSmallFolder, smallRatio},
                       {TargetId::PreviewFolder, midRatio},
                       {TargetId::FolderCopy, copyRatio}});
  if (!korvex::bench::passes(TargetId::PreviewLarge, largeRatio) ||
      !korvex::bench::passes(TargetId::PreviewSmallFolder, smallRatio) ||
      !korvex::bench::passes(TargetId::PreviewFolder, midRatio) ||
      !korvex::bench::passes(TargetId::FolderCopy, copyRatio)) {
    std::printf("-preview or folder mode takes more time than a checked target allows.\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc >= 2 ? argv[1] : "";
  if (mode == "generate" && argc == 3) return generate(argv[2]);
  if (mode == "generate-hostile" && argc == 3) return generateHostile(argv[2]);
  if (mode == "generate-folder" && argc == 4) return generateFolder(argv[2], argv[3]);
  if (mode == "hostile") return hostile(argc, argv);
  if (mode == "copy" && argc == 4) return copyFile(argv[2], argv[3]);
  if (mode == "copy-folder" && argc == 4) return copyFolder(argv[2], argv[3]);
  if (mode == "run") return run(argc, argv);
  if (mode == "preview") return preview(argc, argv);
  fail("usage: korvex_bench run --korvex BIN --baseline BIN --dir DIR [--runs N] [--wine LOADER --windows EXE]\n"
       "       korvex_bench hostile --korvex BIN --dir DIR\n"
       "       korvex_bench preview --korvex BIN --dir DIR [--runs N]");
}
