// The files a run writes, known before its first write: no output may
// replace an input of the run or another output of it. An output is compared
// with the inputs by file identity (see fileIdentity: a hard link to an input
// or another spelling of its path is that input) and with other outputs as a
// directory entry (entryIdentity: outputs are replaced by rename, so two hard
// links are two outputs, two spellings of one path one).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/output_paths.h"
#include "app/run_options.h"
#include "model/options.h"
#include "model/run_context.h"

namespace korvex {

// A file that a run means to write.
struct PlannedFile {
  std::string path;
  std::string shown;            // as a result line names it
  bool followLink = false;      // named by the user (-o, -report): written through a link there
  std::string what;             // what it is, as a clash message names it: "the LTA file", "the _Bones.txt dump"
  std::string option;           // the option that named it ("-o", "-report"), or empty
};

// The report of -report at path, and the contact sheet of -preview.
PlannedFile plannedReport(const std::string& path);
PlannedFile plannedContactSheet(const std::string& path);

// A model's planned files: its LTA file (unless -info), its picture
// (-preview), the dumps of -debug whose names do not depend on the file's
// content and whose sections the options read, and with consoleFile its
// _Console.txt. shown is outputs as the
// result lines name them.
std::vector<PlannedFile> modelFiles(const OutputPaths& outputs, const OutputPaths& shown, const RunOptions& options,
                                    bool consoleFile);

// A file whose name is one korvex gives what it writes (an LTA file, a
// picture, a report, a contact sheet, a dump or a console file, the record
// of what it wrote, a kept file): among several inputs it is no model to
// convert.
bool isWrittenByKorvex(const std::string& path);

class OutputPlan final : public DumpFilter {
 public:
  // An input of a model of the run. given: named on the command line.
  void addInput(std::size_t model, const std::string& path, const std::string& shown, bool given);

  // Checks the files of model (whose result line names its input shown)
  // against the inputs and the files claimed before, and claims them when
  // none clashes. Returns the first clash's message, else an empty string:
  // "Output would overwrite the input file: PATH" (its own input), "PATH
  // would replace the input OTHER", "OTHER already writes PATH", "-o PATH
  // would replace the _Bones.txt dump of MODEL" (two files of the model
  // itself: the first named as its option named it, or as "The LTA file
  // PATH", the other by what it is).
  std::string claimModelFiles(std::size_t model, const std::string& shown, const std::vector<PlannedFile>& files);

  // The same for a file of the whole run (the contact sheet, the report),
  // with paths as given and the file named as "-report PATH" or "The contact
  // sheet PATH": "... would replace the input OTHER" (the input's path; "an
  // input of this run" when that is PATH as written; with givenInputMessage,
  // "Output would overwrite the input file: PATH" for an input named on the
  // command line), "... would replace the LTA file of MODEL" (a model's
  // file, MODEL its input's path), "... would replace the contact sheet".
  std::string claimRunFile(const PlannedFile& file, bool givenInputMessage);

  // A dump named after the file's content: neither an input nor a file claimed.
  bool allows(const std::string& path) const override;

 private:
  struct Input {
    std::size_t model;
    std::string path;
    std::string shown;
    bool given;
  };
  struct Claim {
    std::size_t model;  // NO_MODEL for a file of the whole run
    std::string path;
    std::string shown;
    std::string ownerShown;
    std::string what;  // as PlannedFile::what
  };
  static constexpr std::size_t NO_MODEL = static_cast<std::size_t>(-1);

  // The path of model's input, as given.
  const std::string& inputPathOf(std::size_t model) const;

  std::vector<Input> inputs_;
  std::unordered_map<std::string, std::vector<std::size_t>> inputsByIdentity_;  // into inputs_
  std::unordered_map<std::string, Claim> claims_;                               // by entry identity
};

}  // namespace korvex
