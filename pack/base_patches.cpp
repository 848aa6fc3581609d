/*
 * Collects replacements for byte ranges of the base file and splices them into a copy of it. Reads
 * go to the unchanged base, so a value written earlier is not seen by a later u16At or nameAt, and
 * each offset is one in the base file, whatever sizes have changed. The writers build
 * little-endian bytes and pass them to replace(), which keeps them in a map ordered by offset;
 * apply() then walks that map once.
 */
#include "pack/base_patches.h"

#include <bit>
#include <cstring>

#include "text/number_format.h"

namespace korvex {

std::string printedFloat(float v) {
  char buffer[NUMBER_BUFFER];
  return std::string(buffer, formatFixed6(v, buffer));
}

// Equal bits skip the formatting. Other values match by text: 0.1234561 and 0.1234564 both print
// 0.123456.
bool samePrint(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || printedFloat(a) == printedFloat(b);
}

bool samePrint(const float* a, const float* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!samePrint(a[i], b[i])) return false;
  }
  return true;
}

std::uint16_t BasePatches::u16At(std::size_t at) const {
  // A read past the end gives 0 and does not stop; a write there stops in replace().
  if (at + 2 > base_.size()) return 0;
  return static_cast<std::uint16_t>(base_[at] | (base_[at + 1] << 8));
}

std::uint32_t BasePatches::u32At(std::size_t at) const {
  if (at + 4 > base_.size()) return 0;
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | base_[at + static_cast<std::size_t>(i)];
  return v;
}

std::string_view BasePatches::nameAt(std::size_t at) const {
  const std::size_t n = u16At(at);
  if (at + 2 + n > base_.size()) return {};
  return std::string_view(reinterpret_cast<const char*>(base_.data()) + at + 2, n);
}

float BasePatches::f32At(std::size_t at) const { return std::bit_cast<float>(u32At(at)); }

void BasePatches::replace(std::size_t at, std::size_t length, std::string bytes) {
  if (at + length > base_.size()) {
    throw Stop(std::string(KORVEX_FAILED_MESSAGE) + "a value to write lies past the base file's end" +
                   std::string(KORVEX_FAILED_END),
               EXIT_KORVEX_FAILED, false);
  }
  // The key is the offset alone, so a second write at the same offset drops the first, its length
  // included.
  patches_.insert_or_assign(at, Patch{length, std::move(bytes)});
}

void BasePatches::u16(std::size_t at, std::uint16_t v) {
  replace(at, 2, {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)});
}

void BasePatches::u32(std::size_t at, std::uint32_t v) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  replace(at, 4, std::move(bytes));
}

void BasePatches::f32(std::size_t at, float v) { u32(at, std::bit_cast<std::uint32_t>(v)); }

void BasePatches::name(std::size_t at, std::string_view s) {
  std::string bytes;
  bytes.reserve(2 + s.size());
  bytes += static_cast<char>(s.size() & 0xFF);
  bytes += static_cast<char>((s.size() >> 8) & 0xFF);
  bytes += s;
  // The range replaced is measured from the base's own length field: a 3-byte name that becomes 5
  // bytes has 5 bytes replaced by 7.
  replace(at, std::size_t{2} + u16At(at), std::move(bytes));
}

void BasePatches::changedFloats(std::size_t at, const float* edited, const float* base, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!samePrint(edited[i], base[i])) f32(at + 4 * i, edited[i]);
  }
}

std::vector<std::uint8_t> BasePatches::apply() const {
  std::size_t size = base_.size();
  for (const auto& [at, p] : patches_) size = size - p.length + p.bytes.size();
  std::vector<std::uint8_t> out;
  out.reserve(size);
  std::size_t from = 0;
  for (const auto& [at, p] : patches_) {
    // Offsets ascend, so an overlap shows as a patch that starts before the last one ended: 4
    // bytes replaced at 10 set from to 14, and a patch at 12 stops.
    if (at < from) {
      throw Stop(std::string(KORVEX_FAILED_MESSAGE) + "two values to write overlap in the base file" +
                     std::string(KORVEX_FAILED_END),
                 EXIT_KORVEX_FAILED, false);
    }
    out.insert(out.end(), base_.begin() + static_cast<std::ptrdiff_t>(from),
               base_.begin() + static_cast<std::ptrdiff_t>(at));
    out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    from = at + p.length;
  }
  // The bytes after the last patch, or the whole base when there is none.
  out.insert(out.end(), base_.begin() + static_cast<std::ptrdiff_t>(from), base_.end());
  return out;
}

void stopOnBase(const PackRecord& record, const std::string& what, SourcePlace raised) {
  stopPacking(record, what + "; packing without -base writes it", raised);
}

void checkSameCount(std::size_t edited, std::size_t base, const PackRecord& record, std::string_view what,
                    SourcePlace raised) {
  if (edited == base) return;
  stopOnBase(record, "the LTA has " + groupedCount(edited) + " " + std::string(what) + " where the base has " +
                         groupedCount(base),
             raised);
}

}  // namespace korvex
