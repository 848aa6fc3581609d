// korvex_pack_bench: the time of packing the large and the huge benchmark
// model into an LTB file, in one process: each model is read once, then
// packed RUNS times into memory and into a file in DIR (the file's way packs
// twice, once only counting, so that a stop writes nothing); prints the
// medians, the reading time beside them and the sizes. Reported only: no
// target holds it.
//
//   korvex_pack_bench DIR [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "in_process.h"
#include "pack/pack.h"

int main(int argc, char** argv) {
  using korvex::bench::median;
  using korvex::bench::seconds;
  std::string dir;
  int runs = 0;
  if (!korvex::bench::dirAndRuns(argc, argv, "korvex_pack_bench", dir, runs)) return 1;
  std::printf("%-6s %9s %9s %9s %8s %8s\n", "model", "read", "pack mem", "pack file", "LTB MB", "packed");
  bool ok = true;
  for (const korvex::bench::ScaledModel& m : korvex::bench::SCALED_MODELS) {
    korvex::Options options;
    options.profile = korvex::test::P_ROE;
    korvex::Model model;
    std::vector<double> read, toMemory, toFile;
    std::size_t ltbBytes = 0;
    {
      const std::vector<std::uint8_t> ltb =
          korvex::test::buildLtb(korvex::bench::benchModel(m.scale, options.profile), options.profile);
      ltbBytes = ltb.size();
      for (int r = 0; r < runs; ++r) {
        model = korvex::Model();
        read.push_back(seconds([&] { korvex::bench::readBenchModel(ltb, options, model); }));
      }
    }
    const std::string path = dir + "/" + m.name + ".ltb";
    std::size_t packedBytes = 0;
    for (int r = 0; r < runs; ++r) {
      toMemory.push_back(seconds([&] { packedBytes = korvex::packLtb(model, options).size(); }));
      toFile.push_back(seconds([&] {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        korvex::packLtb(model, options, [&](const std::uint8_t* data, std::size_t n) {
          if (std::fwrite(data, 1, n, f) != n) ok = false;
        });
        if (std::fclose(f) != 0) ok = false;
      }));
    }
    std::printf("%-6s %8.3fs %8.3fs %8.3fs %8.1f %8.1f\n", m.name, median(read), median(toMemory), median(toFile),
                static_cast<double>(ltbBytes) / 1e6, static_cast<double>(packedBytes) / 1e6);
    std::filesystem::remove(path);
  }
  std::printf("%d runs each, medians; -roe\n", runs);
  if (!ok) {
    std::printf("FAILED: the packed file could not be written\n");
    return 1;
  }
  return 0;
}
