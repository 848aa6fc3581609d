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

#include "ltb/byte_reader.h"
#include "ltb/reader.h"
#include "models.h"
#include "pack/pack.h"
#include "platform/console.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(const std::function<void()>& f) {
  const Clock::time_point start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: korvex_pack_bench DIR [RUNS]\n");
    return 1;
  }
  const std::string dir = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::filesystem::create_directories(dir);

  const struct {
    const char* name;
    unsigned scale;
  } models[] = {{"large", 1}, {"huge", 5}};
  std::printf("%-6s %9s %9s %9s %8s %8s\n", "model", "read", "pack mem", "pack file", "LTB MB", "packed");
  bool ok = true;
  for (const auto& m : models) {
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
        read.push_back(seconds([&] {
          korvex::Console silent(korvex::Console::Mode::Silent);
          korvex::ByteReader in(ltb.data(), ltb.size());
          readLtbBytes(in, model, options, korvex::RunContext(), silent);
        }));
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
