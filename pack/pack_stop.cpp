/*
 * Words and throws the stop for a model the layout cannot hold. The two check functions return
 * silently while a length or count fits its field; past it they word the excess and hand it to
 * stopPacking, which puts the record's description in front and throws. They pass on the place
 * they were given, so the stop names the caller's line and not one here.
 */
#include "pack/pack_stop.h"

#include <algorithm>

#include "text/number_format.h"

namespace korvex {

namespace {

constexpr std::size_t NAME_SHOWN = 64;

std::string_view sectionWord(PackSection section) {
  switch (section) {
    case PackSection::Header: return "the header";
    case PackSection::Mesh: return "mesh";
    case PackSection::Bone: return "bone";
    case PackSection::WeightSet: return "weight set";
    case PackSection::ChildModel: return "child model";
    case PackSection::Animation: return "animation";
    case PackSection::Socket: return "socket";
  }
  // Reached only by a value outside the enumeration.
  return "record";
}

}  // namespace

std::string groupedCount(std::uint64_t v) {
  const std::string digits = decimalText(v);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one before the 2
    // (6 left) and the 5 (3 left). The test on i keeps 123456 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string describeRecord(const PackRecord& r) {
  std::string out(sectionWord(r.section));
  // The header is a single record, without number or name to show.
  if (r.section == PackSection::Header) return out;
  out += ' ';
  out += decimalText(r.index);
  out += " \"";
  out += r.name.substr(0, std::min(r.name.size(), NAME_SHOWN));
  if (r.name.size() > NAME_SHOWN) out += "...";
  out += '"';
  if (r.lod) out += " LOD " + decimalText(*r.lod);
  if (r.item) {
    out += ' ';
    out += r.itemKind;
    out += ' ';
    out += decimalText(*r.item);
  }
  return out;
}

void stopPacking(const PackRecord& record, std::string_view what, SourcePlace raised) {
  std::string message = "Cannot pack ";
  message += describeRecord(record);
  message += ": ";
  message += what;
  // PackStop copies the name, so the text that record.name views may go away while the stack
  // unwinds.
  throw PackStop(std::move(message), record, raised);
}

void checkNameLength(std::string_view name, const PackRecord& record, std::string_view what, SourcePlace raised) {
  if (name.size() <= 0xFFFF) return;
  stopPacking(record,
              "its " + std::string(what) + " is " + groupedCount(name.size()) +
                  " bytes long, past the 65,535 of its length field",
              raised);
}

void checkCount(std::uint64_t count, std::uint64_t maxValue, const PackRecord& record, std::string_view what,
                SourcePlace raised) {
  if (count <= maxValue) return;
  stopPacking(record, std::string(what) + " " + groupedCount(count) + " is past the " + groupedCount(maxValue) +
                          " its field holds",
              raised);
}

}  // namespace korvex
