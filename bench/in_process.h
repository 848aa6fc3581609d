// What the in-process benches (korvex_gltf_bench, korvex_pack_bench) share:
// their command line, wall time, medians, and the benchmark models read.
#pragma once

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
#include "platform/console.h"

namespace korvex::bench {

// "PROGRAM DIR [RUNS]": the folder (made when missing) and the runs (5 by
// default); false after the usage line when DIR is missing.
inline bool dirAndRuns(int argc, char** argv, const char* program, std::string& dir, int& runs) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [RUNS]\n", program);
    return false;
  }
  dir = argv[1];
  runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::filesystem::create_directories(dir);
  return true;
}

inline double seconds(const std::function<void()>& f) {
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The models of both benches: the large (scale 1) and the huge (scale 5).
struct ScaledModel {
  const char* name;
  unsigned scale;
};
constexpr ScaledModel SCALED_MODELS[] = {{"large", 1}, {"huge", 5}};

// A benchmark model's LTB read under options into model.
inline void readBenchModel(const std::vector<std::uint8_t>& ltb, const Options& options, Model& model) {
  Console silent(Console::Mode::Silent);
  ByteReader in(ltb.data(), ltb.size());
  readLtbBytes(in, model, options, RunContext(), silent);
}

}  // namespace korvex::bench
