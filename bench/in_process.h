// What the benches that time korvex's code in one process share: their
// command line, the benchmark models read as korvex reads them, their LTA
// files written as a run writes them, and the timing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/options.h"

namespace korvex::bench {

// "PROGRAM DIR [RUNS]": the folder (made when missing) and the runs (5 by
// default); false after the usage line when DIR is missing.
bool dirAndRuns(int argc, char** argv, const char* program, std::string& dir, int& runs);

// The models of the in-process benches: the large (scale 1) and the huge (scale 5).
struct ScaledModel {
  const char* name;
  unsigned scale;
};
constexpr ScaledModel SCALED_MODELS[] = {{"large", 1}, {"huge", 5}};

// A benchmark model's LTB read under options into model.
void readBenchModel(const std::vector<std::uint8_t>& ltb, const Options& options, Model& model);

// The benchmark model of this scale (see benchModel), laid out for
// options.profile and read under options.
Model readBenchModel(unsigned scale, const Options& options);

// Writes the LTA document of model to path on writerThreads threads.
void writeLtaFile(const std::string& path, const Model& model, const Options& options, unsigned writerThreads);

// Wall seconds that f takes.
double seconds(const std::function<void()>& f);

double median(std::vector<double> v);

}  // namespace korvex::bench
