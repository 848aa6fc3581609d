// -info: what a model file holds, printed as plain text instead of converting it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/model_output.h"
#include "app/output_paths.h"
#include "model/options.h"

namespace korvex {

class Console;
struct Model;

// -info's output of a conversion: a block of what the model holds (file,
// size, version, layout, meshes, bones, animations, sockets, child models,
// weight sets) instead of the reader's text, writing nothing but the picture
// of -preview at outputs.picture. A failure is printed after the block's head.
std::unique_ptr<ModelOutput> infoOutput(const std::string& path, const OutputPaths& outputs, bool preview);

// -info's block of an LTA document of size bytes at path, parsed into model
// under options: its file and size, the layout a packing would write when a
// game option names one, then what it holds as for an LTB file.
void printLtaInfo(const std::string& path, std::uint64_t size, const Model& model, const Options& options,
                  Console& console);

// The block of an input that folder mode does not read (it cannot be opened,
// or its files would clash): its path and why.
void printInfoFailure(const std::string& path, const std::string& failure, Console& console);

// At most this many lines of the bone tree are printed.
constexpr std::size_t INFO_BONE_LINES = 200;

}  // namespace korvex
