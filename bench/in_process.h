// What the benches that time korvex's code in one process share: the
// benchmark models read as korvex reads them, their LTA files written as a
// run writes them, and the timing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/options.h"

namespace korvex::bench {

// The benchmark model of this scale (see benchModel), laid out for
// options.profile and read under options.
Model readBenchModel(unsigned scale, const Options& options);

// Writes the LTA document of model to path on writerThreads threads.
void writeLtaFile(const std::string& path, const Model& model, const Options& options, unsigned writerThreads);

// Wall seconds that f takes.
double seconds(const std::function<void()>& f);

double median(std::vector<double> v);

}  // namespace korvex::bench
