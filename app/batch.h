// Folder mode: every .ltb file below a folder, converted in parallel.
#pragma once

#include <string>
#include <vector>

#include "app/options.h"

namespace korvex {

class Console;

bool isFolder(const std::string& path);

// The .ltb files below folder (any letter case, recursively), as paths
// relative to it in byte order.
std::vector<std::string> findModels(const std::string& folder);

// Converts each model as a single run would, options.jobs at a time, with one
// result line per file. Returns 0 when all converted, 5 when any failed and 1
// when there was nothing to convert.
int runBatch(const std::string& folder, const Options& options, Console& console);

}  // namespace korvex
