// What packing on a base file shares between its sections: the base's bytes
// with the changes made to them (patches, applied in one pass), the LTA's
// print of a value to tell an edit from the base, and the stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pack/pack_stop.h"

namespace korvex {

// The LTA's text of a float ("%.6f"): a value that prints the same keeps the
// base's bytes.
std::string printedFloat(float v);
bool samePrint(float a, float b);
bool samePrint(const float* a, const float* b, std::size_t n);

// The base file and the changes to it. Each change replaces a range of the
// base's bytes; a name of another length changes the file's size.
class BasePatches {
 public:
  explicit BasePatches(std::span<const std::uint8_t> base) : base_(base) {}

  // Little-endian values of the base at offset at.
  std::uint16_t u16At(std::size_t at) const;
  std::uint32_t u32At(std::size_t at) const;
  float f32At(std::size_t at) const;
  // The bytes of the name whose length field is at at.
  std::string_view nameAt(std::size_t at) const;
  // The offset after the name whose length field is at at.
  std::size_t afterName(std::size_t at) const { return at + 2 + u16At(at); }

  void u8(std::size_t at, std::uint8_t v) { replace(at, 1, std::string(1, static_cast<char>(v))); }
  void u16(std::size_t at, std::uint16_t v);
  void u32(std::size_t at, std::uint32_t v);
  void f32(std::size_t at, float v);
  // The name whose length field is at at, replaced with its length and bytes.
  void name(std::size_t at, std::string_view s);
  // Each of n floats at at that prints otherwise than the base model's.
  void changedFloats(std::size_t at, const float* edited, const float* base, std::size_t n);

  // The base with every change, in one pass in the order of the file. A
  // value written twice takes the later write.
  std::vector<std::uint8_t> apply() const;

 private:
  void replace(std::size_t at, std::size_t length, std::string bytes);

  struct Patch {
    std::size_t length;  // of the base's bytes replaced
    std::string bytes;
  };
  std::span<const std::uint8_t> base_;
  std::map<std::size_t, Patch> patches_;  // by offset
};

// "Cannot pack RECORD: WHAT; packing without -base writes it": a structure
// that differs from the base's, or a value its encoding cannot hold.
[[noreturn]] void stopOnBase(const PackRecord& record, const std::string& what,
                             SourcePlace raised = SourcePlace::current());

// "the LTA has 3 vertices where the base has 2" when the counts differ.
void checkSameCount(std::size_t edited, std::size_t base, const PackRecord& record, std::string_view what,
                    SourcePlace raised = SourcePlace::current());

}  // namespace korvex
