#include "app/report.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/auto_layout.h"
#include "app/files.h"
#include "platform/files.h"

namespace korvex {

namespace {

// Length of the well-formed UTF-8 sequence at bytes[i], or 0 when the byte
// there starts none.
std::size_t sequenceLength(std::string_view bytes, std::size_t i) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  unsigned char b = at(i);
  if (b < 0x80) return 1;
  std::size_t n;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) low = 0xA0;   // no overlong forms
    if (b == 0xED) high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) low = 0x90;   // no overlong forms
    if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (bytes.size() - i < n) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  }
  return n;
}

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
  if (r.outputPath.empty()) {
    o["output"] = nullptr;
  } else {
    o["output"] = validUtf8(r.outputPath);
  }
  o["incomplete"] = r.incomplete;
  o["seconds"] = std::round(r.seconds * 1000.0) / 1000.0;  // milliseconds are plenty
  o["counts"] = std::move(counts);
  return o;
}

}  // namespace

std::string validUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = sequenceLength(bytes, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string reportText(const std::vector<ReportEntry>& entries) {
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  for (const ReportEntry& e : entries) all.push_back(entryJson(e));
  return all.dump(2) + "\n";
}

std::string writeReport(const std::string& path, const std::vector<ReportEntry>& entries) {
  return writeWholeFile(path, reportText(entries), AtLink::Follow);
}

}  // namespace korvex
