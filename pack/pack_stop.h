// The stop of a model the LTB layout cannot hold: a name longer than its
// length field, a count past its field, a bone number past a weight block's
// byte, a value the reader would take for another. Status 2, after the error
// banner; the record says which part of the model it is, so that the caller
// can point at its place in the LTA text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/stop.h"

namespace korvex {

enum class PackSection { Header, Mesh, Bone, WeightSet, ChildModel, Animation, Socket };

// Which record of the model a stop names.
struct PackRecord {
  PackRecord() = default;
  PackRecord(PackSection s, std::size_t i, std::string_view n) : section(s), index(i), name(n) {}

  PackSection section = PackSection::Header;
  std::size_t index = 0;  // its position in its list (0 for the header)
  std::string_view name;  // its name (empty for the header)
  // Within it: a mesh's LOD; an item of the LOD or the record, named by
  // itemKind ("vertex", "keyframe", "bone track").
  std::optional<std::size_t> lod;
  std::optional<std::size_t> item;
  std::string_view itemKind = "vertex";
};

class PackStop : public Stop {
 public:
  PackStop(std::string message, const PackRecord& record, SourcePlace raised = SourcePlace::current())
      : Stop(std::move(message), EXIT_INVALID_NUMBER, Stop::Shown::Banner, {}, raised),
        record_(record),
        name_(record.name) {}
  // The record, its name held by the stop.
  PackRecord record() const {
    PackRecord r = record_;
    r.name = name_;
    return r;
  }

 private:
  PackRecord record_;
  std::string name_;
};

// "mesh 1 "Body" LOD 0 vertex 7": the record as the message names it (a
// long name cut to its first 64 bytes).
std::string describeRecord(const PackRecord& record);

// "1,234,567": a count as the messages write it.
std::string groupedCount(std::uint64_t v);

// Throws PackStop("Cannot pack RECORD: WHAT"), raised at the caller's line.
[[noreturn]] void stopPacking(const PackRecord& record, std::string_view what,
                              SourcePlace raised = SourcePlace::current());

// The u16 length field of a name: a longer name stops, "its WHAT is N bytes
// long, past the 65,535 of its length field".
void checkNameLength(std::string_view name, const PackRecord& record, std::string_view what,
                     SourcePlace raised = SourcePlace::current());

// A count the field of maxValue holds: a larger one stops, "WHAT N is past
// the MAX its field holds".
void checkCount(std::uint64_t count, std::uint64_t maxValue, const PackRecord& record, std::string_view what,
                SourcePlace raised = SourcePlace::current());

}  // namespace korvex
