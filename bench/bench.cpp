// korvex_bench: times korvex against the iostream baseline and against a
// plain copy of its own output, on the large and the huge benchmark model
// under every game option.
//
//   korvex_bench run --korvex BIN --baseline BIN --dir DIR [--runs N]
//   korvex_bench hostile --korvex BIN --dir DIR
//   korvex_bench preview --korvex BIN --dir DIR [--runs N]
//   korvex_bench generate DIR    (run by `run` as a child process)
//   korvex_bench generate-hostile DIR    (run by `hostile` as a child process)
//   korvex_bench copy SRC DST    (the copy limit, run as a child process)
//
// `hostile` converts the hostile table (small files that once took memory or
// time out of proportion to their size) and fails unless every file ends in
// its exit status, within 64 MB + 4 x its size of peak memory and within its
// time target. `preview` times the large model with and without -preview,
// runs taken in turn, and fails when -preview adds more than 20 % to the
// median wall time.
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "models.h"

namespace {

using korvex::test::P_CARMS;
using korvex::test::P_ROE;
using korvex::test::P_TRON;
using korvex::test::P_VIEW;

struct GameOption {
  const char* name;  // file name part
  std::vector<std::string> args;
  std::uint16_t profile;
};

// The first one is the main option: its baseline figures are medians.
const std::vector<GameOption> GAME_OPTIONS = {
    {"roe", {"-roe"}, P_ROE},
    {"tron", {"-tron"}, P_TRON},
    {"satk", {"-satk"}, P_TRON},
    {"carms", {"-carms"}, P_CARMS},
    {"roe_view", {"-roe", "-view"}, P_ROE | P_VIEW},
    {"tron_view", {"-tron", "-view"}, P_TRON | P_VIEW},
    {"carms_view", {"-carms", "-view"}, P_CARMS | P_VIEW},
};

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

// A copy through a 1 MiB buffer: the cost of reading and writing the bytes.
int copyFile(const char* from, const char* to) {
  int in = open(from, O_RDONLY);
  int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) return 1;
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0) return 1;
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w <= 0) return 1;
      done += w;
    }
  }
  return close(in) == 0 && close(out) == 0 ? 0 : 1;
}

struct Sample {
  double seconds = 0;
  double peakMb = 0;
  double cpuSeconds = 0;  // user + system: the work done, without the waits for the disk
};

// Runs argv with standard output discarded; fails unless it exits with
// status.
Sample runTimed(const std::vector<std::string>& argv, int status = 0) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Every run starts with the page cache's dirty data written out, so that no
  // run pays for the writes of the one before it (or of the model generator).
  sync();
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) fail("fork failed");
  if (pid == 0) {
    int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, 1);
    execv(args[0], args.data());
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
  s.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return s;
}

// Median wall time and median peak memory of runs runs.
Sample median(const std::vector<std::string>& argv, int runs) {
  std::vector<double> seconds, peaks, cpu;
  for (int i = 0; i < runs; ++i) {
    Sample s = runTimed(argv);
    seconds.push_back(s.seconds);
    peaks.push_back(s.peakMb);
    cpu.push_back(s.cpuSeconds);
  }
  std::sort(seconds.begin(), seconds.end());
  std::sort(peaks.begin(), peaks.end());
  std::sort(cpu.begin(), cpu.end());
  return {seconds[seconds.size() / 2], peaks[peaks.size() / 2], cpu[cpu.size() / 2]};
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

struct Row {
  std::uint64_t ltbBytes = 0;
  std::uint64_t ltaBytes = 0;
  Sample korvex, baseline, copy;
  bool haveBaseline = false;
  int baselineRuns = 0;
  bool identical = false;
};

double mb(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

void printSample(const Sample& s, std::uint64_t bytes) {
  std::printf(" | %7.3f %7.1f %7.1f", s.seconds, mb(bytes) / s.seconds, s.peakMb);
}

int run(int argc, char** argv) {
  std::string self = argv[0], korvexBin, baselineBin, dir;
  int runs = 5;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    if (key == "--korvex") korvexBin = argv[i + 1];
    else if (key == "--baseline") baselineBin = argv[i + 1];
    else if (key == "--dir") dir = argv[i + 1];
    else if (key == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else fail("unknown argument " + key);
  }
  if (korvexBin.empty() || baselineBin.empty() || dir.empty()) {
    fail("usage: korvex_bench run --korvex BIN --baseline BIN --dir DIR [--runs N]");
  }
  if (self.find('/') == std::string::npos) fail("run korvex_bench with a path");

  std::printf("Generating the models in %s ...\n", dir.c_str());
  std::fflush(stdout);
  Sample gen = runTimed({self, "generate", dir});
  std::printf("done in %.1f s. Medians of %d runs; MB = 10^6 bytes; times are wall seconds.\n", gen.seconds, runs);
  std::printf("Baseline: median of %d runs for -%s, one run for the other options of the large model.\n\n", runs,
              GAME_OPTIONS.front().name);

  std::vector<std::vector<Row>> rows;
  bool allIdentical = true;
  for (const ModelSize& m : MODELS) {
    std::printf("%s model\n", m.name);
    std::printf("%-26s | %-23s | %-23s | %-23s | ratio of times\n", "", "korvex", "iostream baseline", "copy limit");
    std::printf("%-10s %7s %7s | %7s %7s %7s | %7s %7s %7s | %7s %7s %7s | %7s %7s\n", "option", "LTB MB", "LTA MB",
                "s", "MB/s", "peak MB", "s", "MB/s", "peak MB", "s", "MB/s", "peak MB", "k/iostr", "k/copy");
    std::vector<Row>& modelRows = rows.emplace_back();
    for (std::size_t i = 0; i < GAME_OPTIONS.size(); ++i) {
      const GameOption& o = GAME_OPTIONS[i];
      Row row;
      std::string input = ltbPath(dir, m.name, o);
      std::string output = ltaOf(input);
      std::vector<std::string> korvexArgs = {korvexBin, input};
      korvexArgs.insert(korvexArgs.end(), o.args.begin(), o.args.end());
      row.korvex = median(korvexArgs, runs);
      row.ltbBytes = fileSize(input);
      row.ltaBytes = fileSize(output);
      row.copy = median({self, "copy", output, dir + "/copy.lta"}, runs);

      row.baselineRuns = i == 0 ? runs : m.scale == 1 ? 1 : 0;
      if (row.baselineRuns > 0) {
        std::string baselineInput = ltbPath(dir + "/baseline", m.name, o);
        std::vector<std::string> baselineArgs = {baselineBin, baselineInput};
        baselineArgs.insert(baselineArgs.end(), o.args.begin(), o.args.end());
        row.baseline = median(baselineArgs, row.baselineRuns);
        row.haveBaseline = true;
        row.identical = sameContent(output, ltaOf(baselineInput));
        allIdentical = allIdentical && row.identical;
      }

      std::printf("%-10s %7.1f %7.1f", o.name, mb(row.ltbBytes), mb(row.ltaBytes));
      printSample(row.korvex, row.ltaBytes);
      if (row.haveBaseline) {
        printSample(row.baseline, row.ltaBytes);
      } else {
        std::printf(" | %7s %7s %7s", "-", "-", "-");
      }
      printSample(row.copy, row.ltaBytes);
      if (row.haveBaseline) {
        std::printf(" | %7.3f", row.korvex.seconds / row.baseline.seconds);
      } else {
        std::printf(" | %7s", "-");
      }
      std::printf(" %7.2f", row.korvex.seconds / row.copy.seconds);
      if (row.haveBaseline) std::printf("  %s", row.identical ? "identical" : "OUTPUT DIFFERS");
      std::printf("\n");
      std::fflush(stdout);
      modelRows.push_back(row);
    }
    std::printf("\n");
  }

  std::printf("huge/large     time ratio  CPU time ratio  LTA size ratio   peak MB large (limit)   peak MB huge (limit)\n");
  for (std::size_t i = 0; i < GAME_OPTIONS.size(); ++i) {
    const Row& large = rows[0][i];
    const Row& huge = rows[1][i];
    auto limit = [](const Row& r) { return 3 * mb(r.ltbBytes) + 20; };
    std::printf("%-10s %15.2f %15.2f %15.2f %14.1f (%6.1f) %14.1f (%6.1f)\n", GAME_OPTIONS[i].name,
                huge.korvex.seconds / large.korvex.seconds, huge.korvex.cpuSeconds / large.korvex.cpuSeconds,
                static_cast<double>(huge.ltaBytes) / large.ltaBytes,
                large.korvex.peakMb, limit(large), huge.korvex.peakMb, limit(huge));
  }
  std::remove((dir + "/copy.lta").c_str());
  if (!allIdentical) {
    std::printf("\nThe iostream baseline's output differs from korvex's.\n");
    return 1;
  }
  std::printf("\nThe iostream baseline's output is byte-identical to korvex's wherever it ran.\n");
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

  std::printf("Hostile files, one run each with -roe; MB = 10^6 bytes, peak limit 64 MB + 4 x LTB.\n");
  std::printf("%-15s %-62s %9s %9s %6s %9s %9s %9s  %s\n", "file", "", "LTB MB", "LTA MB", "exit", "s",
              "limit s", "peak MB", "limit MB");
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
    std::uint64_t ltbBytes = fileSize(input);
    double peakMb = s.peakMb * 1.048576;  // ru_maxrss counts KiB
    double peakLimit = 64 + 4 * mb(ltbBytes);
    bool met = peakMb <= peakLimit && (c.maxSeconds == 0 || s.seconds < c.maxSeconds);
    allMet = allMet && met;
    char timeLimit[32] = "-";
    if (c.maxSeconds > 0) std::snprintf(timeLimit, sizeof timeLimit, "%.2f", c.maxSeconds);
    std::printf("%-15s %-62s %9.3f %9.1f %6d %9.3f %9s %9.1f %9.1f  %s\n", c.name, c.what, mb(ltbBytes),
                mb(ltaBytes), c.status, s.seconds, timeLimit, peakMb, peakLimit, met ? "met" : "MISSED");
    std::fflush(stdout);
  }
  if (!allMet) {
    std::printf("\nA hostile file missed its memory or time target.\n");
    return 1;
  }
  std::printf("\nEvery hostile file met its targets.\n");
  return 0;
}

int preview(int argc, char** argv) {
  std::string korvexBin, dir;
  int runs = 11;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    if (key == "--korvex") korvexBin = argv[i + 1];
    else if (key == "--dir") dir = argv[i + 1];
    else if (key == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else fail("unknown argument " + key);
  }
  if (korvexBin.empty() || dir.empty()) fail("usage: korvex_bench preview --korvex BIN --dir DIR [--runs N]");
  mkdir(dir.c_str(), 0755);
  std::string input = dir + "/large_roe.ltb";
  writeBytes(input, korvex::test::buildLtb(korvex::bench::benchModel(1, P_ROE), P_ROE));
  std::vector<Sample> plain, withPicture;
  for (int i = 0; i < runs; ++i) {  // in turn, so that both meet the same load
    plain.push_back(runTimed({korvexBin, input, "-roe"}));
    withPicture.push_back(runTimed({korvexBin, input, "-roe", "-preview"}));
  }
  auto medianOf = [](std::vector<Sample> samples, double Sample::*field) {
    std::sort(samples.begin(), samples.end(), [&](const Sample& a, const Sample& b) { return a.*field < b.*field; });
    return samples[samples.size() / 2].*field;
  };
  double ratio = medianOf(withPicture, &Sample::seconds) / medianOf(plain, &Sample::seconds);
  std::printf("-preview on the large model (-roe), medians of %d runs: %.3f s against %.3f s, %.2f x; "
              "CPU %.3f s against %.3f s\n",
              runs, medianOf(withPicture, &Sample::seconds), medianOf(plain, &Sample::seconds), ratio,
              medianOf(withPicture, &Sample::cpuSeconds), medianOf(plain, &Sample::cpuSeconds));
  std::remove(ltaOf(input).c_str());
  std::remove((input.substr(0, input.size() - 3) + "png").c_str());
  if (ratio > 1.2) {
    std::printf("-preview adds more than 20 %% to the conversion time.\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc >= 2 ? argv[1] : "";
  if (mode == "generate" && argc == 3) return generate(argv[2]);
  if (mode == "generate-hostile" && argc == 3) return generateHostile(argv[2]);
  if (mode == "hostile") return hostile(argc, argv);
  if (mode == "copy" && argc == 4) return copyFile(argv[2], argv[3]);
  if (mode == "run") return run(argc, argv);
  if (mode == "preview") return preview(argc, argv);
  fail("usage: korvex_bench run --korvex BIN --baseline BIN --dir DIR [--runs N]\n"
       "       korvex_bench hostile --korvex BIN --dir DIR\n"
       "       korvex_bench preview --korvex BIN --dir DIR [--runs N]");
}
