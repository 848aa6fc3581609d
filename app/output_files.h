// The files a conversion and a run write: each written whole to a temporary
// file beside the file it replaces and renamed into place. A file that cannot
// be written stops with fileStop(step, PATH, REASON) (model/stop.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/output_paths.h"
#include "gltf/glb.h"
#include "model/model.h"
#include "model/options.h"
#include "model/run_context.h"
#include "model/stop.h"

namespace korvex {

class Console;

// Creates the folders above path that are missing; false (and the system's
// error in ec) when that fails.
bool createParentFolders(const std::string& path, std::error_code& ec);
bool createParentFolders(const std::string& path);

// How a write treats a symbolic link at its path: a path the user named is
// written through it (the file it leads to is replaced, the link stays);
// every path korvex derives replaces the link itself, so that its target is
// never written.
enum class AtLink { Follow, Replace };

// Writes bytes to path atomically (a temporary file beside the file it
// replaces, renamed into place), creating the folders above it, with the
// modification time time when given (that of the model it comes from), put in
// place by placer when given (see OutputPlacer). A device, a pipe or a socket
// is never replaced. A failure is the stop of step.
void writeWholeFile(const std::string& path, std::string_view bytes, AtLink link, FileStep step,
                    const std::optional<std::filesystem::file_time_type>& time = std::nullopt,
                    const OutputPlacer* placer = nullptr);

// Writes png (see pictureBytes in preview/picture.h) to output, atomically,
// replacing a link there, with run.outputTime, put in place by run.placer.
// That it replaces no input or other output of the run is checked before the
// run reads anything (app/output_plan).
void writePictureFile(const std::string& output, const std::string& png, const RunContext& run);

// A model's console text (folder mode's -debug) at path, beside its dumps and
// replaced as they are (a link there is replaced, never written through),
// with this system's line ends, run.outputTime and run.placer; a file that
// cannot be written is skipped, as a dump is.
void writeConsoleFile(const std::string& path, const std::string& text, const RunContext& run);

// Writes text to standard output with this system's line ends (as the LTA
// file has them); a failure is the stop of step naming "-".
void writeStandardOutput(std::string_view text, FileStep step);

// Writes the document to outputs.lta, atomically, checked as the picture is;
// with outputs.ltaToStandardOutput the whole document is written to a
// temporary file in the system's temporary folder and then copied to
// standard output, so that a conversion that stops sends nothing there. A
// written file gets the modification time run.outputTime and is put in place
// by run.placer.
void writeLtaFile(const OutputPaths& outputs, const Model& model, const Options& options, const RunContext& run,
                  Console& console);

// Writes the binary glTF file of model to outputs.lta, atomically as the LTA
// file is (a link there written through when the user named it), with the
// modification time run.outputTime, put in place by run.placer; what the
// writer mended is added to mends.
void writeGlbFile(const OutputPaths& outputs, const Model& model, const Options& options, const RunContext& run,
                  GlbMends& mends);

// Writes the LTB file that model packs into (pack/pack.h) in the layout of
// options.profile to outputs.lta, atomically as the LTA file is (a link there
// written through when the user named it), with the modification time
// run.outputTime, put in place by run.placer. What the layout cannot hold
// stops before the file is made.
void writeLtbFile(const OutputPaths& outputs, const Model& model, const Options& options, const RunContext& run);

}  // namespace korvex
