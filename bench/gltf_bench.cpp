// korvex_gltf_bench: the time of writing the .glb against writing the LTA of
// the same model, in one process: the large and the huge benchmark model are
// read once each, then written in turn into files in DIR, RUNS times: the
// LTA and the .glb with one writer thread, then with one per core as a single
// run writes them; prints the medians, the ratio of the .glb to the LTA at
// each thread count and the sizes, and fails when the .glb takes longer
// (the target GlbWriter of targets.h).
// The files are removed after each model.
//
//   korvex_gltf_bench DIR [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gltf/glb.h"
#include "lta/document.h"
#include "lta/memory_sink.h"
#include "in_process.h"
#include "models.h"
#include "targets.h"
#include "platform/console.h"

namespace {

using korvex::bench::median;
using korvex::bench::seconds;

class FileOutput : public korvex::GlbOutput {
 public:
  explicit FileOutput(std::FILE* file) : file_(file) {}
  void write(const std::uint8_t* data, std::size_t size) override {
    if (std::fwrite(data, 1, size, file_) != size) ok = false;
  }
  bool ok = true;

 private:
  std::FILE* file_;
};

std::uintmax_t fileSize(const std::string& path) { return std::filesystem::file_size(path); }

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  int runs = 0;
  if (!korvex::bench::dirAndRuns(argc, argv, "korvex_gltf_bench", dir, runs)) return 1;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  double worstRatio = 0;

  std::printf("%-6s %9s %9s %9s %9s %8s %8s %8s %8s\n", "model", "lta -j1", "glb -j1", "lta -jN", "glb -jN",
              "ratio 1", "ratio N", "lta MB", "glb MB");
  for (const korvex::bench::ScaledModel& m : korvex::bench::SCALED_MODELS) {
    korvex::Options options;
    options.profile = korvex::test::P_ROE;
    const korvex::Model model = korvex::bench::readBenchModel(m.scale, options);
    const std::string lta = dir + "/" + m.name + ".lta";
    const std::string glb = dir + "/" + m.name + ".glb";
    auto writeLta = [&](unsigned writerThreads) { korvex::bench::writeLtaFile(lta, model, options, writerThreads); };
    auto writeGlbFile = [&](unsigned writerThreads) {
      korvex::RunContext run;
      run.writerThreads = writerThreads;
      std::FILE* f = std::fopen(glb.c_str(), "wb");
      FileOutput out(f);
      korvex::GlbMends mends;
      korvex::writeGlb(model, options, run, out, mends);
      std::fclose(f);
    };
    std::vector<double> lta1, glb1, ltaN, glbN;
    for (int r = 0; r < runs; ++r) {
      lta1.push_back(korvex::bench::seconds([&] { writeLta(1); }));
      glb1.push_back(korvex::bench::seconds([&] { writeGlbFile(1); }));
      ltaN.push_back(korvex::bench::seconds([&] { writeLta(threads); }));
      glbN.push_back(korvex::bench::seconds([&] { writeGlbFile(threads); }));
    }
    const std::uintmax_t ltaBytes = fileSize(lta), glbBytes = fileSize(glb);
    const double a1 = korvex::bench::median(lta1), g1 = korvex::bench::median(glb1), aN = korvex::bench::median(ltaN), gN = korvex::bench::median(glbN);
    std::printf("%-6s %8.3fs %8.3fs %8.3fs %8.3fs %8.3f %8.3f %8.1f %8.1f\n", m.name, a1, g1, aN, gN, g1 / a1,
                gN / aN, static_cast<double>(ltaBytes) / 1e6, static_cast<double>(glbBytes) / 1e6);
    worstRatio = std::max({worstRatio, g1 / a1, gN / aN});
    std::filesystem::remove(lta);
    std::filesystem::remove(glb);
  }
  std::printf("%d runs each, medians; -jN: %u writer threads\n", runs, threads);
  const korvex::bench::TargetId id = korvex::bench::TargetId::GlbWriter;
  std::printf("%s, worst: %.3f (at most %g) %s\n", korvex::bench::target(id).what, worstRatio,
              korvex::bench::target(id).limit, korvex::bench::verdict(id, worstRatio));
  korvex::bench::printReportedMiss(id, worstRatio);
  if (!korvex::bench::passes(id, worstRatio)) {
    std::printf("FAILED: the .glb took longer than the LTA\n");
    return 1;
  }
  return 0;
}
