// korvex_parse_bench: the LTA parser against the LTA writer, in one process:
// the large and the huge benchmark model are read once each, then in turn,
// RUNS times, written into DIR/MODEL.lta with one writer thread and with one
// per core as a single run writes it, and that file parsed back through a
// window of the parser's own. Prints the medians, the parser's time against
// the writer's, and the parser's peak memory, taken by a process of its own
// (this program with --parse FILE, which prints it) against 64 MB + the
// document's size.
// Fails when a parsed model does not write the file again, byte for byte, or
// when a target of targets.h (ParseTime, ParsePeak) is missed. The files are
// removed after each model.
//
//   korvex_parse_bench DIR [RUNS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lta/document.h"
#include "in_process.h"
#include "models.h"
#include "parse/document.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "targets.h"
#include "text/content_hash.h"

namespace {

using korvex::bench::median;
using korvex::bench::seconds;

// The hash of a document as the writer writes it.
class HashSink : public korvex::TextSink {
 public:
  korvex::ContentHash hash;

 protected:
  void drain(const char* data, std::size_t size) override { hash.add(data, size); }
};

korvex::Options benchOptions() {
  korvex::Options options;
  options.profile = korvex::test::P_ROE;
  return options;
}

// The peak memory of this process since it started its program (VmHWM): a
// process started from a large one would count that one's memory in its
// ru_maxrss.
long ownPeakBytes() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  long kb = -1;
  while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
  }
  if (f != nullptr) std::fclose(f);
  return kb * 1024L;
}

// The peak memory, in bytes, of this program parsing path in a process of its own.
long parsePeakBytes(const char* self, const std::string& path) {
  const std::string command = std::string(self) + " --parse '" + path + "'";
  std::FILE* child = popen(command.c_str(), "r");
  long peak = -1;
  if (child == nullptr || std::fscanf(child, "%ld", &peak) != 1 || pclose(child) != 0 || peak <= 0) {
    std::fprintf(stderr, "the parse of %s failed\n", path.c_str());
    std::exit(1);
  }
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  korvex::useOneHeapWithLargePages();  // as a run of one model takes its memory
  if (argc == 3 && std::strcmp(argv[1], "--parse") == 0) {
    (void)korvex::bench::parseLtaFile(argv[2], benchOptions());
    std::printf("%ld\n", ownPeakBytes());
    return 0;
  }
  std::string dir;
  int runs = 0;
  if (!korvex::bench::dirAndRuns(argc, argv, "korvex_parse_bench", dir, runs)) return 1;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  const korvex::Options options = benchOptions();
  double worstTime = 0;
  double worstPeak = 0;
  bool same = true;

  std::printf("%-6s %9s %9s %9s %9s %9s %9s %9s %9s\n", "model", "lta -j1", "lta -jN", "parse", "MB/s", "/ -j1",
              "/ -jN", "lta MB", "peak MB");
  for (const korvex::bench::ScaledModel& m : korvex::bench::SCALED_MODELS) {
    const korvex::Model model = korvex::bench::readBenchModel(m.scale, options);
    const std::string lta = dir + "/" + m.name + ".lta";
    auto writeLta = [&](unsigned writerThreads) { korvex::bench::writeLtaFile(lta, model, options, writerThreads); };
    std::vector<double> write1, writeN, parse;
    korvex::Model parsed;
    for (int r = 0; r < runs; ++r) {
      write1.push_back(seconds([&] { writeLta(1); }));
      writeN.push_back(seconds([&] { writeLta(threads); }));
      parse.push_back(seconds([&] { parsed = korvex::bench::parseLtaFile(lta, options); }));
    }
    // The parsed model writes the file again.
    korvex::RunContext run;
    run.writerThreads = threads;
    HashSink original;
    HashSink again;
    {
      korvex::Console silent(korvex::Console::Mode::Silent);
      korvex::writeLtaDocument(original, model, options, run, silent);
      korvex::writeLtaDocument(again, parsed, options, run, silent);
    }
    if (original.hash.value() != again.hash.value() || original.hash.size() != again.hash.size()) {
      std::printf("FAILED: the parsed %s model writes another document\n", m.name);
      same = false;
    }
    parsed = korvex::Model();
    const double bytes = static_cast<double>(std::filesystem::file_size(lta));
    const double peak = static_cast<double>(parsePeakBytes(argv[0], lta));
    const double w1 = median(write1), wN = median(writeN), p = median(parse);
    std::printf("%-6s %8.3fs %8.3fs %8.3fs %9.0f %9.2f %9.2f %9.1f %9.1f\n", m.name, w1, wN, p, bytes / 1e6 / p, p / w1,
                p / wN, bytes / 1e6, peak / 1e6);
    worstTime = std::max(worstTime, p / wN);
    worstPeak = std::max(worstPeak, peak / (64e6 + bytes));
    std::filesystem::remove(lta);
  }
  std::printf("%d runs each, medians; -jN: %u writer threads; the parser reads on one\n", runs, threads);
  bool ok = same;
  for (const auto& [id, figure] : {std::pair{korvex::bench::TargetId::ParseTime, worstTime},
                                   std::pair{korvex::bench::TargetId::ParsePeak, worstPeak}}) {
    std::printf("%s, worst: %.3f (at most %g) %s\n", korvex::bench::target(id).what, figure,
                korvex::bench::target(id).limit, korvex::bench::verdict(id, figure));
    korvex::bench::printReportedMiss(id, figure);
    ok = ok && korvex::bench::passes(id, figure);
  }
  return ok ? 0 : 1;
}
