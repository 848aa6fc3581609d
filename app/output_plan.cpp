#include "app/output_plan.h"

#include <algorithm>

#include "ltb/dumps.h"
#include "platform/files.h"
#include "text/byte_strings.h"

namespace korvex {

namespace {

// name ends in before, a decimal number and after ("_LOD", "2", ".txt").
bool endsWithNumbered(const std::string& name, const std::string& before, const std::string& after) {
  if (!name.ends_with(after)) return false;
  std::size_t end = name.size() - after.size();
  // For "gun_lod12.txt" end is 9 and digits walks back to 7, leaving "gun_lod" to be tested
  // against before. "gun_lod.txt" has no digit, so digits equals end and the name is refused.
  std::size_t digits = end;
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  return digits < end && name.substr(0, digits).ends_with(before);
}

// name (in lower case) is a kept file's (see keptPath in app/output_record):
// ".edited" or ".edited-N" at its end or before its extension, which is never
// ".ltb" (a model of that name is a model).
bool isKeptName(const std::string& name) {
  if (name.ends_with(".ltb")) return false;
  const std::size_t dot = name.rfind('.');
  for (const std::string& stem : {name, dot == std::string::npos ? std::string() : name.substr(0, dot)}) {
    if (stem.ends_with(".edited") || endsWithNumbered(stem, ".edited-", "")) return true;
  }
  return false;
}

}  // namespace

bool isWrittenByKorvex(const std::string& path) {
  const std::string name = asciiLowerCase(fileNamePart(path));
  for (const char* ending : {".lta", ".glb", ".png", ".json", "_bones.txt", "_weightsets.txt", "_childmodels.txt",
                             "_sockets.txt", "_animations.txt", "_console.txt"}) {
    if (name.ends_with(ending)) return true;
  }
  return name == "index.html" || name == ".korvex-record" || name == ".korvex-record.lock" || isKeptName(name) ||
         endsWithNumbered(name, "_lod", ".txt") || endsWithNumbered(name, "_weights[", "].txt");
}

PlannedFile plannedReport(const std::string& path) { return {path, path, true, "the report", "-report"}; }

PlannedFile plannedContactSheet(const std::string& path) { return {path, path, false, "the contact sheet", ""}; }

std::vector<PlannedFile> modelFiles(const OutputPaths& outputs, const OutputPaths& shown, const RunOptions& options,
                                    bool consoleFile) {
  std::vector<PlannedFile> files;
  if (!options.info) {
    files.push_back({outputs.lta, shown.lta, outputs.followLtaLink, options.pack  ? "the LTB file"
                                                  : options.glb ? "the glTF file"
                                                                : "the LTA file",
                     outputs.followLtaLink ? "-o" : ""});
  }
  if (options.preview) files.push_back({outputs.picture, shown.picture, false, "the picture", ""});
  if (options.debug && !options.info && !options.pack) {
    // The sections after the meshes in the order they are read; the reading
    // stops at the first that the options leave out, so its dump and those
    // after it are not written.
    const struct {
      bool read;
      const char* suffix;
    } sections[] = {{options.withBones, "_Bones.txt"},
                    {options.withWeightSets, "_WeightSets.txt"},
                    {options.withChildModels, "_ChildModels.txt"},
                    {options.withAnims, "_Animations.txt"},
                    {options.withSockets, "_Sockets.txt"}};
    for (const auto& section : sections) {
      if (!section.read) break;
      files.push_back({dumpPath(outputs.dumpBase, section.suffix), dumpPath(shown.dumpBase, section.suffix), false,
                       std::string("the ") + section.suffix + " dump", ""});
    }
  }
  if (consoleFile) {
    files.push_back({dumpPath(outputs.dumpBase, "_Console.txt"), dumpPath(shown.dumpBase, "_Console.txt"), false,
                     "the _Console.txt file", ""});
  }
  return files;
}

namespace {

// How a clash message begins naming file, written as text: "-o out.lta",
// "The LTA file m.lta", "The contact sheet index.html".
std::string named(const PlannedFile& file, const std::string& text) {
  if (!file.option.empty()) return file.option + " " + text;
  if (file.what.empty()) return text;
  std::string what = file.what;
  if (what[0] >= 'a' && what[0] <= 'z') what[0] = static_cast<char>(what[0] - 'a' + 'A');
  return what + " " + text;
}

}  // namespace

void OutputPlan::addInput(std::size_t model, const std::string& path, const std::string& shown, bool given) {
  inputs_.push_back({model, path, shown, given});
  // An input that is a link is both the file it leads to and the link.
  const std::string target = fileIdentity(path, true);
  const std::string link = fileIdentity(path, false);
  // Positions are stored instead of pointers because inputs_ may move its elements as it grows.
  // One identity can hold several inputs, as when a file is given twice.
  inputsByIdentity_[target].push_back(inputs_.size() - 1);
  // For an input that is no link the two identities can be equal, and the test keeps it from being
  // entered twice.
  if (link != target) inputsByIdentity_[link].push_back(inputs_.size() - 1);
}

std::string OutputPlan::claimModelFiles(std::size_t model, const std::string& shown,
                                        const std::vector<PlannedFile>& files) {
  std::vector<std::string> identities;
  identities.reserve(files.size());
  for (const PlannedFile& file : files) {
    // Against the inputs as files (a hard link to an input is that input);
    // against other outputs as directory entries, since each is replaced by
    // rename and never written through (two hard-linked outputs are two).
    std::string identity = entryIdentity(file.path, file.followLink);
    if (auto in = inputsByIdentity_.find(fileIdentity(file.path, file.followLink)); in != inputsByIdentity_.end()) {
      for (std::size_t i : in->second) {
        if (inputs_[i].model == model) return "Output would overwrite the input file: " + file.shown;
      }
      return file.shown + " would replace the input " + inputs_[in->second.front()].shown;
    }
    if (auto claim = claims_.find(identity); claim != claims_.end() && claim->second.model != model) {
      return claim->second.ownerShown + " already writes " + claim->second.shown;
    }
    // Two files of the same model (-o on one of its own dumps): both would
    // often be the same path as written, so the second is named by what it is.
    for (std::size_t j = 0; j < identities.size(); ++j) {
      if (identities[j] == identity) {
        return named(files[j], files[j].shown) + " would replace " + file.what + " of " + shown;
      }
    }
    identities.push_back(std::move(identity));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    claims_.emplace(identities[i], Claim{model, files[i].path, files[i].shown, shown, files[i].what});
  }
  return std::string();
}

const std::string& OutputPlan::inputPathOf(std::size_t model) const {
  for (const Input& input : inputs_) {
    if (input.model == model) return input.path;
  }
  static const std::string none;
  return none;
}

std::string OutputPlan::claimRunFile(const PlannedFile& file, bool givenInputMessage) {
  std::string identity = entryIdentity(file.path, file.followLink);
  const std::string start = named(file, file.path);
  if (auto in = inputsByIdentity_.find(fileIdentity(file.path, file.followLink)); in != inputsByIdentity_.end()) {
    const Input& input = inputs_[in->second.front()];
    if (givenInputMessage && input.given) return "Output would overwrite the input file: " + file.path;
    if (input.path == file.path) return start + " would replace an input of this run";
    return start + " would replace the input " + input.path;
  }
  if (auto claim = claims_.find(identity); claim != claims_.end()) {
    const Claim& other = claim->second;
    if (other.model == NO_MODEL) return start + " would replace " + other.what;
    return start + " would replace " + other.what + " of " + inputPathOf(other.model);
  }
  claims_.emplace(std::move(identity), Claim{NO_MODEL, file.path, file.path, std::string(), file.what});
  return std::string();
}

bool OutputPlan::allows(const std::string& path) const {
  return inputsByIdentity_.find(fileIdentity(path, false)) == inputsByIdentity_.end() &&
         claims_.find(entryIdentity(path, false)) == claims_.end();
}

}  // namespace korvex
