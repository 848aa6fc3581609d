// Folder mode: every .ltb file below a folder, and several inputs, converted
// in parallel: scan -> jobs -> run -> finish.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/model_output.h"
#include "app/run_options.h"

namespace korvex {

class Console;

bool isFolder(const std::string& path);

// One line of a folder run: a model to convert, or something below the
// folder that cannot be converted and why.
struct BatchEntry {
  std::string relative;  // below the folder, "/" separated
  std::string failure;   // empty for a model to convert
};

struct FolderScan {
  std::string topFolderReason;      // set when the folder itself cannot be read: the system's reason
  std::vector<BatchEntry> entries;  // in byte order of relative
};

// The .ltb files below folder (with ending ".lta", the LTA documents to pack)
// (any letter case, recursively; links to files followed, links to folders
// not), and as failures with the system's reason: folders and such files that
// cannot be read, links to them that lead nowhere or in a loop.
FolderScan scanFolder(const std::string& folder, std::string_view ending = ".ltb");

// One file of a folder run as the end of the run sees it.
struct BatchItem {
  std::string input;  // the path read (for an input that is no readable folder, as given)
  std::string shown;  // the input as its result line names it
  FileResult result;  // kept when asked for (the report, the contact sheet)
};

struct BatchRun {
  int status = 0;        // 0 all converted, 5 any failed, 1 nothing to convert, 4 refused
  bool ran = false;      // the jobs ran (false: the run ended before, its message printed)
  bool refused = false;  // a contact sheet or report would replace a file of the run
  bool info = false;     // -info: the files were read, not converted
  std::string root;      // the output root: the -out folder, the one folder given, else "."
  std::vector<BatchItem> items;  // in the order of the jobs
  std::vector<std::string> failed;  // the shown names of the files that failed, in order
  bool update = false;              // -update: the summary counts the skipped models
  std::size_t skipped = 0;          // models -update left as they were
  std::size_t alsoFits = 0;         // models converted that another layout also fits with another LTA text
  std::vector<std::string> unwritable;  // "Cannot write in FOLDER: REASON; ..." of each such folder
  std::vector<std::string> kept;        // "OUTPUT as KEPT" of every file kept, escaped, in the order of the jobs
};

// Converts every model of inputs (files, and the models below folders, in
// the order given) as a single run would, options.jobs at a time, with one
// result line per file; with outputFolder (-out) the LTA files and dumps go
// below it. Every file the run writes is planned first (see OutputPlan): a
// model whose file would replace an input or a file of a model before it
// fails; a contact sheet (with -preview) or a reportFile that would replace a
// file of the run ends the run before it starts, with status 4 and refused
// set. Each folder the models write in is checked once before any is read
// (a model that writes in one where no file can be made fails unread); with
// -update a model whose files are up to date by the record is skipped
// (see updateCheck in app/output_record). Among several inputs, a file korvex writes (isWrittenByKorvex) is
// left out without a line. With keepResults, each item keeps its file's result.
BatchRun runBatch(const std::vector<std::string>& inputs, const RunOptions& options, const std::string& outputFolder,
                  Console& console, const std::string& reportFile, bool keepResults);

// The keptLine (app/output_record) of each kept file.
std::string keptLines(const std::vector<KeptFile>& kept);

// Prints lines (keptLines, recordWarnings), also on standard error when the
// console does not write there already.
void reportKeptFiles(const std::string& lines, Console& console);

// The closing lines of a folder run that ran: the counts, then the failed
// files and the kept ones once more, so that they need not be found among
// hundreds of OK lines.
void printBatchSummary(const BatchRun& run, Console& console);

}  // namespace korvex
