/*
 * Builds a generated model's LTB bytes in memory, parses them into a Model and writes that to disk
 * as LTA, using silent consoles throughout. The timing helpers are independent of this: a caller
 * wraps the work in a callable, collects the seconds and takes their median.
 */
#include "in_process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "lta/document.h"
#include "ltb/byte_reader.h"
#include "ltb/reader.h"
#include "models.h"
#include "platform/console.h"

namespace korvex::bench {

bool dirAndRuns(int argc, char** argv, const char* program, std::string& dir, int& runs) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [RUNS]\n", program);
    return false;
  }
  dir = argv[1];
  // atoi yields 0 for non-numeric text, so that, 0 and negatives all become one run, and median
  // gets a sample.
  runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::filesystem::create_directories(dir);
  return true;
}

void readBenchModel(const std::vector<std::uint8_t>& ltb, const Options& options, Model& model) {
  Console silent(Console::Mode::Silent);
  ByteReader in(ltb.data(), ltb.size());
  readLtbBytes(in, model, options, RunContext(), silent);
}

Model readBenchModel(unsigned scale, const Options& options) {
  Model model;
  readBenchModel(test::buildLtb(benchModel(scale, options.profile), options.profile), options, model);
  return model;
}

void writeLtaFile(const std::string& path, const Model& model, const Options& options, unsigned writerThreads) {
  RunContext run;
  run.writerThreads = writerThreads;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  {
    // The inner scope destroys the sink before fclose, while f is still open.
    FileSink sink(f, false);
    Console silent(Console::Mode::Silent);
    writeLtaDocument(sink, model, options, run, silent);
  }
  std::fclose(f);
}

double seconds(const std::function<void()>& f) {
  // A steady clock ignores system time adjustments.
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // Needs a non-empty v: sorted {1, 2, 4, 9} gives (2 + 4) / 2 = 3.
  return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace korvex::bench
