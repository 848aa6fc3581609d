// -report FILE: a JSON record of every input of a run, for scripts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/model_output.h"

namespace korvex {

struct ReportEntry {
  std::string input;  // the path as korvex read it
  FileResult result;
};

// The report: a JSON array with one object per entry, in order, ending in a
// line end.
std::string reportText(const std::vector<ReportEntry>& entries);

// Writes the report to path atomically (a temporary file beside it, renamed
// into place; a link there is written through), creating the folders above
// it; a failure is the stop "Could not write the report: PATH: REASON". That
// path is no file of the run is checked before the run (see OutputPlan).
void writeReport(const std::string& path, const std::vector<ReportEntry>& entries);

}  // namespace korvex
