#include "app/report.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/output_files.h"
#include "model/layouts.h"
#include "platform/files.h"
#include "text/byte_strings.h"

namespace korvex {

namespace {

nlohmann::ordered_json entryJson(const ReportEntry& e) {
  const FileResult& r = e.result;
  const ModelCounts& c = r.counts;
  nlohmann::ordered_json counts = {
      {"meshes", c.meshes},         {"lods", c.lods},
      {"vertices", c.vertices},     {"triangles", c.triangles},
      {"bones", c.bones},           {"animations", c.animations},
      {"keyframes", c.keyframes},   {"sockets", c.sockets},
      {"childModels", c.childModels}, {"weightSets", c.weightSets},
  };
  nlohmann::ordered_json o;
  o["input"] = validUtf8(e.input);
  o["status"] = r.status;
  o["message"] = validUtf8(r.message);
  o["layout"] = r.profile != 0 ? layoutOptionWords(r.profile) : std::string();
  if (!r.alsoFits.empty()) {
    // Only when another layout fits too, so that every other record stays as it was.
    nlohmann::ordered_json words = nlohmann::ordered_json::array();
    for (std::uint16_t p : r.alsoFits) words.push_back(layoutOptionWords(p));
    o["also_fits"] = std::move(words);
  }
  if (r.outputPath.empty()) {
    o["output"] = nullptr;
  } else {
    o["output"] = validUtf8(r.outputPath);
  }
  if (!r.kept.empty()) {
    // Only when a file was kept, so that every other record stays as it was.
    nlohmann::ordered_json kept = nlohmann::ordered_json::array();
    for (const KeptFile& k : r.kept) kept.push_back({{"output", validUtf8(k.output)}, {"kept", validUtf8(k.kept)}});
    o["kept"] = std::move(kept);
  }
  o["incomplete"] = r.incomplete;
  // Only when the .glb was mended, so that every other record stays as it was.
  if (!r.gltfMended.empty()) o["gltf_mended"] = r.gltfMended;
  o["seconds"] = std::round(r.seconds * 1000.0) / 1000.0;  // milliseconds are plenty
  o["counts"] = std::move(counts);
  return o;
}

}  // namespace

std::string reportText(const std::vector<ReportEntry>& entries) {
  // Starting from array() makes an empty run print as [], where a default-constructed value would
  // print null.
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  for (const ReportEntry& e : entries) all.push_back(entryJson(e));
  return all.dump(2) + "\n";
}

void writeReport(const std::string& path, const std::vector<ReportEntry>& entries) {
  writeWholeFile(path, reportText(entries), AtLink::Follow, FileStep::WriteReport);
}

}  // namespace korvex
