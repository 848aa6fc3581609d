// The reader gives the same bytes, positions and stops whether the file is in
// memory or read from disk through its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "app/input_file.h"
#include "ltb/byte_reader.h"
#include "ltb/reader.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

// One step of a script run on both readers; returns what the step saw.
std::string step(ByteReader& in, int op, std::int64_t arg) {
  try {
    switch (op) {
      case 0: return std::to_string(in.u32());
      case 1: {
        float f[3] = {0, 0, 0};
        in.f32x3(f);
        return std::to_string(f[0]) + std::to_string(f[2]);
      }
      case 2: {
        std::string s;
        in.bytes(s, static_cast<std::size_t>(arg));
        return s;
      }
      case 3: in.seekFromStart(arg); return "seek";
      default: in.seekFromCurrent(arg); return "skip";
    }
  } catch (const Stop& stop) {
    return "stop " + std::to_string(stop.status());
  }
}

TEST(ByteReader, FileWindowMatchesMemory) {
  TempDir dir;
  std::mt19937 rng(7);
  std::vector<std::uint8_t> bytes((std::size_t{3} << 20) + 123);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng());
  writeFile(dir.file("f.ltb"), bytes);

  for (int script = 0; script < 200; ++script) {
    InputFile file(dir.file("f.ltb"));
    ByteReader disk(file.file(), file.size());
    ByteReader memory(bytes.data(), bytes.size());
    for (int i = 0; i < 60; ++i) {
      int op = static_cast<int>(rng() % 5);
      std::int64_t arg = op == 2 ? rng() % 3000000 : op == 3 ? rng() % (bytes.size() + 10) : rng() % 2000000;
      std::string a = step(disk, op, arg), b = step(memory, op, arg);
      ASSERT_EQ(a, b) << "script " << script << " step " << i;
      ASSERT_EQ(disk.position(), memory.position());
      ASSERT_EQ(disk.endOfFile(), memory.endOfFile());
    }
  }
}

// A read cut short by the end of the file: the destination gets the bytes
// that were there, then zeros; the keeping read leaves the rest as it was.
// Both readers alike, also where the short read crosses the file window.
TEST(ByteReader, ShortReadFillsTheMissingBytes) {
  enum Op { READ, KEEPING, F32X3, F32X3_KEEPING, U32, U16, NAME };
  struct Row {
    const char* what;
    std::size_t fileSize;
    std::size_t at;  // seek target; may lie beyond the end
    Op op;
    std::size_t n;   // bytes the operation reads
    bool zeroFill;
  };
  constexpr std::size_t MIB = std::size_t{1} << 20;
  const Row rows[] = {
      {"read, all bytes there", 40, 20, READ, 12, true},
      {"read, 2 of 12 there", 40, 38, READ, 12, true},
      {"read at the end", 40, 40, READ, 5, true},
      {"read after a seek beyond the end", 40, 50, READ, 5, true},
      {"f32x3, 2 of 12 there", 40, 38, F32X3, 12, true},
      {"u32, 3 of 4 there", 40, 37, U32, 4, true},
      {"u16, 1 of 2 there", 40, 39, U16, 2, true},
      {"name, 3 of 9 there", 40, 37, NAME, 9, true},
      {"name at the end", 40, 40, NAME, 4, true},
      {"keeping read, all there", 40, 0, KEEPING, 12, false},
      {"keeping read, 2 of 12 there", 40, 38, KEEPING, 12, false},
      {"f32x3 keeping, 5 of 12 there", 40, 35, F32X3_KEEPING, 12, false},
      {"read across the window end, 7 of 12 there", MIB + 3, MIB - 4, READ, 12, true},
      {"f32x3 across the window end, 7 of 12 there", MIB + 3, MIB - 4, F32X3, 12, true},
      {"keeping read across the window end", MIB + 3, MIB - 4, KEEPING, 12, false},
  };
  constexpr std::uint8_t DIRTY = 0xEE;  // never a byte of the file below
  TempDir dir;
  for (const Row& row : rows) {
    std::vector<std::uint8_t> bytes(row.fileSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(1 + i % 200);
    writeFile(dir.file("f.ltb"), bytes);
    InputFile file(dir.file("f.ltb"));
    ByteReader disk(file.file(), file.size());
    ByteReader memory(bytes.data(), bytes.size());
    for (ByteReader* in : {&memory, &disk}) {
      SCOPED_TRACE(std::string(row.what) + (in == &disk ? " (file)" : " (memory)"));
      // The byte before is read first, so that the file window stands where
      // it would before the short read.
      if (row.at > 0 && row.at <= row.fileSize) {
        in->seekFromStart(static_cast<std::int64_t>(row.at) - 1);
        in->u8();
      }
      in->seekFromStart(static_cast<std::int64_t>(row.at));
      std::uint8_t dst[12];
      std::memset(dst, DIRTY, sizeof dst);
      switch (row.op) {
        case READ: in->read(dst, static_cast<std::int64_t>(row.n)); break;
        case KEEPING: in->readKeepingMissing(dst, static_cast<std::int64_t>(row.n)); break;
        case F32X3: in->f32x3(reinterpret_cast<float*>(dst)); break;
        case F32X3_KEEPING: in->f32x3KeepingMissing(reinterpret_cast<float*>(dst)); break;
        case U32: {
          std::uint32_t v = in->u32();
          for (int k = 0; k < 4; ++k) dst[k] = static_cast<std::uint8_t>(v >> (8 * k));
          break;
        }
        case U16: {
          std::uint16_t v = in->u16();
          for (int k = 0; k < 2; ++k) dst[k] = static_cast<std::uint8_t>(v >> (8 * k));
          break;
        }
        case NAME: {
          std::string name = "old";
          in->bytes(name, row.n);
          EXPECT_EQ(name.size(), row.n);
          std::memcpy(dst, name.data(), std::min(name.size(), row.n));
          break;
        }
      }
      std::size_t there = row.at < row.fileSize ? std::min(row.n, row.fileSize - row.at) : 0;
      for (std::size_t k = 0; k < row.n; ++k) {
        std::uint8_t expected = k < there ? bytes[row.at + k] : row.zeroFill ? 0 : DIRTY;
        EXPECT_EQ(int{dst[k]}, int{expected}) << "byte " << k;
      }
      for (std::size_t k = row.n; k < sizeof dst; ++k) EXPECT_EQ(int{dst[k]}, int{DIRTY}) << "byte " << k;
      EXPECT_EQ(in->endOfFile(), there < row.n);
    }
  }
}

}  // namespace
}  // namespace korvex::test
