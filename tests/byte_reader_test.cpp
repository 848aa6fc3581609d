// The reader gives the same bytes, positions and stops whether the file is in
// memory or read from disk through its window.
#include <gtest/gtest.h>

#include <random>

#include "ltb/header.h"
#include "ltb/input.h"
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
    ASSERT_TRUE(file.isOpen());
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

}  // namespace
}  // namespace korvex::test
