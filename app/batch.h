// Folder mode: every .ltb file below a folder, converted in parallel.
#pragma once

#include <string>
#include <vector>

#include "app/options.h"

namespace korvex {

class Console;
struct ReportEntry;

bool isFolder(const std::string& path);

// One line of a folder run: a model to convert, or something below the
// folder that cannot be converted and why.
struct BatchEntry {
  std::string relative;  // below the folder, "/" separated
  std::string failure;   // empty for a model to convert
};

struct FolderScan {
  std::string topFolderReason;      // set when the folder itself cannot be read
  std::vector<BatchEntry> entries;  // in byte order of relative
};

// The .ltb files below folder (any letter case, recursively; links to files
// followed, links to folders not), and as failures with the system's reason:
// folders and .ltb files that cannot be read, .ltb links that lead nowhere or
// in a loop.
FolderScan scanFolder(const std::string& folder);

// Converts every model of inputs (files, and the models below folders, in
// the order given) as a single run would, options.jobs at a time, with one
// result line per file; with outputFolder (-out) the LTA files and dumps go
// below it. Every file the run writes is planned first (see OutputPlan): a
// model whose file would replace an input or a file of a model before it
// fails; a contact sheet or a reportFile that would replace a file of the run
// ends the run before it starts, with status 4 and refused set. With report,
// one entry per file is appended in that order. Returns 0 when all converted,
// 5 when any failed and 1 when there was nothing to convert.
int runBatch(const std::vector<std::string>& inputs, const RunOptions& options, const std::string& outputFolder,
             Console& console, std::vector<ReportEntry>* report = nullptr, const std::string& reportFile = {},
             bool* refused = nullptr);

}  // namespace korvex
