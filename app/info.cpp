#include "app/info.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/output_files.h"
#include "app/read_model.h"
#include "model/facts.h"
#include "model/layouts.h"
#include "model/model.h"
#include "platform/console.h"
#include "preview/picture.h"
#include "text/byte_strings.h"
#include "text/number_format.h"

namespace korvex {

namespace {

// What -info shows of the file itself besides the model.
struct InfoFile {
  std::string path;
  bool opened = false;
  std::uint64_t size = 0;
  std::optional<std::uint16_t> version;  // the header's version number, when the file is long enough to hold it
};

// The block is what the user asked for, so it is written under -quiet too.
// Every name and path in it is escaped (escapedForLine), in a file too: each
// line of the block stays one line whatever bytes the model holds.
void printBlockText(Console& console, std::string_view s) { console.alert(s); }

// v right-aligned in width columns.
std::string padded(std::uint64_t v, std::size_t width) {
  char digits[NUMBER_BUFFER];
  return std::string(digits, formatU64Padded(v, static_cast<int>(width), digits));
}

std::string fixed6(float v) {
  char buffer[NUMBER_BUFFER];
  return std::string(buffer, formatFixed6(v, buffer));
}

// "Label:" padded so that the values of the top lines line up.
void labelLine(Console& console, std::string_view label, const std::string& value) {
  std::string line(label);
  line += ':';
  if (line.size() < 14) line.append(14 - line.size(), ' ');
  printBlockText(console, line + value + "\n");
}

// fromDocument: the model of an LTA document, which holds no mesh type.
void printMeshes(const Model& model, Console& console, bool fromDocument) {
  labelLine(console, "Meshes", decimalText(model.meshes.size()));
  std::uint64_t vertices = 0;
  std::uint64_t triangles = 0;
  for (const Mesh& mesh : model.meshes) {
    printBlockText(console, "  " + escapedForLine(mesh.name.str()) + ": " + decimalText(mesh.lods.size()) +
                     (mesh.lods.size() == 1 ? " LOD\n" : " LODs\n"));
    if (mesh.lods.empty()) continue;
    printBlockText(console, "    LOD  Vertices  Triangles  Type  Textures  Distance\n");
    for (std::size_t k = 0; k < mesh.lods.size(); ++k) {
      const MeshLod& lod = mesh.lods[k];
      std::string line = "    " + padded(k, 3) + padded(lod.vertices.size(), 10) +
                         padded(lod.indices.size() / 3, 11) +
                         (fromDocument ? std::string("     -") : padded(lod.meshType, 6)) +
                         padded(lod.textureCount, 10) + "  ";
      line += k < mesh.lodDistances.size() ? fixed6(mesh.lodDistances[k]) : std::string("-");
      printBlockText(console, line + "\n");
    }
    vertices += mesh.lods[0].vertices.size();
    triangles += mesh.lods[0].indices.size() / 3;
  }
  labelLine(console, "LOD 0 total",
            decimalText(vertices) + " vertices, " + decimalText(triangles) + " triangles");
}

void printBones(const Model& model, const Options& options, Console& console) {
  std::size_t n = writtenBoneCount(model, options);
  // The tree as the hierarchy writes it; a bone outside it is shown at the top level.
  std::vector<std::size_t> depths = nodeDepths(model);
  depths.resize(n, 0);
  std::size_t levels = 0;
  for (std::size_t d : depths) levels = std::max(levels, d + 1);
  labelLine(console, "Bones", decimalText(n) + ", depth " + decimalText(levels));
  std::size_t shown = std::min(n, INFO_BONE_LINES);
  for (std::size_t i = 0; i < shown; ++i) {
    printBlockText(console, std::string(2 + 2 * depths[i], ' ') + escapedForLine(model.bones[i].name) + "\n");
  }
  if (n > shown) printBlockText(console, "  ... " + decimalText(n - shown) + " more\n");
}

// fromDocument: the model of an LTA document, which holds no compression.
void printAnimations(const Model& model, Console& console, bool fromDocument) {
  labelLine(console, "Animations", decimalText(model.animations.size()));
  if (model.animations.empty()) return;
  printBlockText(console, "  Keyframes      Length  Compression  Interp  Name\n");
  for (const Animation& a : model.animations) {
    std::uint32_t length = a.keyframes.empty() ? 0 : a.keyframes.times.back();
    printBlockText(console, "  " + padded(a.keyframes.size(), 9) + padded(length, 12) +
                     (fromDocument ? std::string("            -") : padded(a.compression, 13)) +
                     padded(a.interpTime, 8) + "  " + escapedForLine(a.name) + "\n");
  }
}

// The block's first lines: file, size, version and the layout (profile; none
// when no game bit is set, as before the header was read).
void printInfoHead(const InfoFile& file, std::uint16_t profile, Console& console,
                   const std::vector<std::uint16_t>& alsoFits = {}) {
  labelLine(console, "File", escapedForLine(file.path));
  if (!file.opened) return;
  labelLine(console, "Size", decimalText(file.size) + " bytes");
  labelLine(console, "Version", file.version ? decimalText(*file.version) : std::string("-"));
  if ((profile & GAME_BITS) != 0) {
    labelLine(console, "Layout", layoutName(profile) + " (" + layoutOptionWords(profile) + ")");
  }
  // The other layouts that read the file to its end, into another LTA text.
  for (std::uint16_t other : alsoFits) {
    labelLine(console, "Also fits", layoutName(other) + " (" + layoutOptionWords(other) + ")");
  }
}

// The rest of the block: meshes, bones, animations, sockets, child models and
// weight sets of model as read with options (fromDocument: parsed from an LTA
// document, whose mesh types and compressions are shown as "-").
void printInfoBody(const Model& model, const Options& options, Console& console, bool fromDocument = false) {
  printMeshes(model, console, fromDocument);
  printBones(model, options, console);
  printAnimations(model, console, fromDocument);
  labelLine(console, "Sockets", decimalText(model.sockets.size()));
  for (const Socket& s : model.sockets) {
    printBlockText(console, "  " + escapedForLine(s.name) + " (parent " + escapedForLine(model.socketParent(s)) + ")\n");
  }
  labelLine(console, "Child models", decimalText(model.childModels.size()));
  for (std::size_t i = 0; i < model.childModels.size(); ++i) {
    printBlockText(console, "  " + escapedForLine(model.childModels[i]) + "\n");
  }
  labelLine(console, "Weight sets", decimalText(model.weightSets.size()));
  for (std::size_t i = 0; i < model.weightSets.size(); ++i) {
    printBlockText(console, "  " + escapedForLine(model.weightSets.name(i)) + " (" +
                     decimalText(model.weightSets.weights(i).size()) + " weights)\n");
  }
}

// -info's output of a conversion (see infoOutput).
class InfoOutput : public ModelOutput {
 public:
  InfoOutput(const std::string& path, const OutputPaths& outputs, bool preview)
      : outputs_(outputs), preview_(preview) {
    file_.path = path;
  }

  bool printsReading() const override { return false; }

  void opened(const ModelInput& input) override {
    file_.opened = true;
    file_.size = input.size();
    file_.version = headerVersion(input);
  }

  void write(const Model& model, const Options& options, const RunContext& run, FileResult& result,
             Console& console) override {
    // The picture first: when it cannot be written, the stop follows the head alone.
    if (preview_) writePictureFile(outputs_.picture, pictureBytes(model), run);
    printInfoHead(file_, options.profile, console, alsoFits_);
    if (result.incomplete) console.alert(INCOMPLETE_WARNING);
    printInfoBody(model, options, console);
    if (preview_) {
      console.alert("Picture:      " + escapedForLine(outputs_.picture) + "\n");
      result.picturePath = outputs_.picture;
    }
    console.alert("\n");
    console.flush();
  }

  void noteAlsoFits(const std::vector<std::uint16_t>& alsoFits) override { alsoFits_ = alsoFits; }
  void failureBegins(std::uint16_t profile, Console& console) override { printInfoHead(file_, profile, console); }
  void failureEnds(Console& console) override { console.alert("\n"); }

 private:
  InfoFile file_;
  const OutputPaths& outputs_;
  bool preview_;
  std::vector<std::uint16_t> alsoFits_;
};

}  // namespace

std::unique_ptr<ModelOutput> infoOutput(const std::string& path, const OutputPaths& outputs, bool preview) {
  return std::make_unique<InfoOutput>(path, outputs, preview);
}

void printLtaInfo(const std::string& path, std::uint64_t size, const Model& model, const Options& options,
                  Console& console) {
  labelLine(console, "File", escapedForLine(path));
  labelLine(console, "Size", decimalText(size) + " bytes");
  labelLine(console, "Document", "LTA text");
  if ((options.profile & GAME_BITS) != 0) {
    labelLine(console, "Packs as", layoutName(options.profile) + " (" + layoutOptionWords(options.profile) + ")");
  }
  printInfoBody(model, options, console, true);
  console.alert("\n");
  console.flush();
}

void printInfoFailure(const std::string& path, const std::string& failure, Console& console) {
  labelLine(console, "File", escapedForLine(path));
  printBlockText(console, escapedForLine(failure) + "\n\n");
}

}  // namespace korvex
