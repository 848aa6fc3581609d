// korvex_pack_bench: the time of packing the large and the huge benchmark
// model into an LTB file, in one process: each model is read once, then
// packed RUNS times into memory and into a file in DIR (the file's way packs
// twice, once only counting, so that a stop writes nothing); prints the
// medians, the reading time beside them and the sizes. Then the round trip
// of each: its LTA file written, parsed and packed, the packed file read and
// its LTA text written again, which must be the first one. Reported only: no
// target holds the times; a round trip that changes the text fails.
//
//   korvex_pack_bench DIR [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "in_process.h"
#include "models.h"
#include "pack/pack.h"

namespace {

using korvex::bench::median;
using korvex::bench::seconds;

// The medians of a round trip's steps, and whether the text came back the same.
struct RoundTrip {
  double write = 0, parse = 0, pack = 0, read = 0, again = 0;
  bool same = true;
};

// LTB model -> LTA file -> parsed -> packed LTB file -> read -> LTA file again
// (the LTA files at base + ".lta" and ".again.lta", removed after; the packed
// file in memory), runs times.
RoundTrip roundTrip(const korvex::Model& model, const korvex::Options& options, const std::string& base, int runs,
                    bool& ok) {
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  const std::string lta = base + ".lta", again = base + ".again.lta";
  std::vector<double> write, parse, pack, read, writeAgain;
  RoundTrip trip;
  for (int r = 0; r < runs; ++r) {
    write.push_back(seconds([&] { korvex::bench::writeLtaFile(lta, model, options, threads); }));
    korvex::Model parsed;
    parse.push_back(seconds([&] { parsed = korvex::bench::parseLtaFile(lta, options); }));
    std::vector<std::uint8_t> bytes;
    pack.push_back(seconds([&] { bytes = korvex::packLtb(parsed, options); }));
    parsed = korvex::Model();
    korvex::Model readBack;
    read.push_back(seconds([&] { korvex::bench::readBenchModel(bytes, options, readBack); }));
    writeAgain.push_back(seconds([&] { korvex::bench::writeLtaFile(again, readBack, options, threads); }));
    if (korvex::bench::fileHash(lta) != korvex::bench::fileHash(again)) trip.same = false;
  }
  if (!trip.same) ok = false;
  trip.write = median(write);
  trip.parse = median(parse);
  trip.pack = median(pack);
  trip.read = median(read);
  trip.again = median(writeAgain);
  for (const std::string& f : {lta, again}) std::filesystem::remove(f);
  return trip;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  int runs = 0;
  if (!korvex::bench::dirAndRuns(argc, argv, "korvex_pack_bench", dir, runs)) return 1;
  std::printf("%-6s %9s %9s %9s %8s %8s\n", "model", "read", "pack mem", "pack file", "LTB MB", "packed");
  bool ok = true;
  std::vector<RoundTrip> trips;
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
    trips.push_back(roundTrip(model, options, dir + "/" + m.name, runs, ok));
    std::filesystem::remove(path);
  }
  std::printf("\n%-6s %9s %9s %9s %9s %9s %9s\n", "model", "LTA", "parse", "pack", "read", "LTA again", "in all");
  for (std::size_t i = 0; i < trips.size(); ++i) {
    const RoundTrip& t = trips[i];
    std::printf("%-6s %8.3fs %8.3fs %8.3fs %8.3fs %8.3fs %8.3fs%s\n", korvex::bench::SCALED_MODELS[i].name, t.write,
                t.parse, t.pack, t.read, t.again, t.write + t.parse + t.pack + t.read + t.again,
                t.same ? "" : "  FAILED: the text changed");
  }
  std::printf("%d runs each, medians; -roe\n", runs);
  if (!ok) {
    std::printf("FAILED: a packed file could not be written, or a round trip changed the LTA text\n");
    return 1;
  }
  return 0;
}
