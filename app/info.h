// -info: what a model file holds, printed as plain text instead of converting it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/model_output.h"
#include "app/output_paths.h"

namespace korvex {

class Console;

// What -info shows of the file itself besides the model.
struct InfoFile {
  std::string path;
  bool opened = false;
  std::uint64_t size = 0;
  std::optional<std::uint16_t> version;  // the header's version number, when the file is long enough to hold it
};

// -info's output of a conversion: a block of what the model holds (file,
// size, version, layout, meshes, bones, animations, sockets, child models,
// weight sets) instead of the reader's text, writing nothing but the picture
// of -preview at outputs.picture. A failure is printed after the block's head.
class InfoOutput : public ModelOutput {
 public:
  InfoOutput(const std::string& path, const OutputPaths& outputs, bool preview);
  bool printsReading() const override { return false; }
  void opened(const ModelInput& input) override;
  void write(const Model& model, const Options& options, const RunContext& run, FileResult& result,
             Console& console) override;
  void noteAlsoFits(const std::vector<std::uint16_t>& alsoFits) override { alsoFits_ = alsoFits; }
  void failureBegins(std::uint16_t profile, Console& console) override;
  void failureEnds(Console& console) override;

 private:
  InfoFile file_;
  const OutputPaths& outputs_;
  bool preview_;
  std::vector<std::uint16_t> alsoFits_;
};

// The block of an input that folder mode does not read (it cannot be opened,
// or its files would clash): its path and why.
void printInfoFailure(const std::string& path, const std::string& failure, Console& console);

// At most this many lines of the bone tree are printed.
constexpr std::size_t INFO_BONE_LINES = 200;

}  // namespace korvex
