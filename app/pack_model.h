// Packing an LTA document back into an LTB file: the document is read whole,
// parsed into a model, packed in the layout of the run's game option and
// written atomically, as a conversion writes its LTA file.
#pragma once

#include <string>
#include <string_view>

#include "app/model_output.h"
#include "app/output_paths.h"
#include "app/run_options.h"
#include "model/run_context.h"

namespace korvex {

class Console;

// The first bytes a document of LTA text begins with, after any blanks.
constexpr std::string_view LTA_DOCUMENT_START = "(lt-model-0";

// Whether the file at path is an LTA document: its first bytes but blanks
// (spaces, tabs, line ends) are LTA_DOCUMENT_START, whatever its name. A file
// that cannot be read is none.
bool isLtaDocument(const std::string& path);

// Why the LTA document at path cannot be packed with these options, before
// anything is read: a line to print with exit status 1, or an empty string.
std::string packOptionRefusal(const RunOptions& options);

// Why the LTB file at output must not be written: a file is there that
// korvex's record does not say korvex wrote (beside the document it is most
// likely the game's own model). A line to print with exit status 4, or an
// empty string.
// oneModel: a single run, whose line suggests -o as well as -out (folder
// mode takes no -o).
std::string packOutputRefusal(const std::string& output, bool oneModel = true);

// Packs the LTA document at path into outputs.lta (and with -preview the
// picture at outputs.picture); with -info prints what it holds instead.
// Every stop is printed.
FileResult runPackFile(const std::string& path, const RunOptions& options, const RunContext& run, Console& console,
                       const OutputPaths& outputs);

}  // namespace korvex
