/*
 * Builds socket sections and animation binding blocks in memory, runs the readers on them and
 * checks the model they fill. The socket tests cover the stored fields, the lookup of a parent
 * bone by node index, the debug dump and a count larger than the data. The binding tests start
 * from animations that already hold values, because that reader writes over existing records and
 * does not create them. Both groups also cut or overstate their input to fix where a short file
 * stops the reader and where it only marks the end of file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ltb/bindings.h"
#include "ltb/byte_reader.h"
#include "ltb/sockets.h"
#include "platform/console.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"

namespace korvex {
namespace {

using test::ByteWriter;
using test::TBinding;
using test::TModel;
using test::TSocket;

// Takes the names by value so that they can be moved into the bones. The order matters: a socket's
// node index is a position in this list.
Model modelWithBones(std::vector<std::string> names) {
  Model m;
  for (std::string& n : names) {
    Bone b;
    b.name = std::move(n);
    m.bones.push_back(b);
  }
  return m;
}

// Position, rotation and scale keep the builder's defaults, which the tests expect to be zeros, 0
// 0 0 1 and ones.
TSocket socket(std::uint32_t node, std::string name) {
  TSocket s;
  s.nodeIndex = node;
  s.name = std::move(name);
  return s;
}

TEST(SocketReader, ReadsRecordsAndParentsByNodeIndex) {
  TModel t;
  TSocket muzzle = socket(1, "muzzle");
  muzzle.position[0] = 1.5f;
  muzzle.position[2] = -3.0f;
  muzzle.rotation[0] = 0.25f;
  muzzle.rotation[3] = 0.75f;
  muzzle.scale[1] = 2.0f;
  // Root bone, the extra view-model record (empty name), out of range, and
  // an empty name.
  t.sockets = {muzzle, socket(0, "eye"), socket(2, "view"), socket(3, "far"), socket(0xFFFFFFFF, ""),
               socket(0, "")};
  ByteWriter w;
  test::writeSocketSection(w, t);
  // The list has three bones, so node index 2 finds the one with the empty name and 3 is the first
  // index out of range.
  Model model = modelWithBones({"root", "gun", ""});
  Options options;
  Console console(Console::Mode::Capture);
  ByteReader in(w.bytes.data(), w.size());
  readSocketSection(in, model, options, RunContext(), console);

  EXPECT_EQ(in.position(), w.size());
  EXPECT_EQ(console.captured(), "=============================\nReading in Sockets: ...\n");
  EXPECT_EQ(model.socketCount, 6u);
  ASSERT_EQ(model.sockets.size(), 6u);
  const Socket& s = model.sockets[0];
  EXPECT_EQ(s.name, "muzzle");
  EXPECT_EQ(s.nodeIndex, 1u);
  EXPECT_EQ(model.socketParent(s), "gun");
  EXPECT_EQ(s.position[0], 1.5f);
  EXPECT_EQ(s.position[2], -3.0f);
  EXPECT_EQ(s.rotation[0], 0.25f);
  EXPECT_EQ(s.rotation[3], 0.75f);
  // Only the y scale was changed, so the 1 here shows that its neighbour was not disturbed.
  EXPECT_EQ(s.scale[0], 1.0f);
  EXPECT_EQ(s.scale[1], 2.0f);
  // Entry 2 is empty because its bone has no name, entries 3 and 4 because no such bone exists.
  // The last socket has no name itself but still finds "root", so the parent does not depend on
  // the socket's own name.
  const char* parents[] = {"gun", "root", "", "", "", "root"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(model.socketParent(model.sockets[i]), parents[i]) << i;
  EXPECT_EQ(model.sockets[4].nodeIndex, 0xFFFFFFFFu);
  EXPECT_EQ(model.sockets[5].name, "");
}

// The count claims 4294967295 records and the bytes hold one. The reader must run into the end of
// the file and stop there with the matching status.
TEST(SocketReader, CountBeyondTheFileStopsAtTheEnd) {
  TModel t;
  t.socketCount = 0xFFFFFFFF;
  t.sockets = {socket(0, "a")};
  ByteWriter w;
  test::writeSocketSection(w, t);
  Model model = modelWithBones({"root"});
  Options options;
  Console console(Console::Mode::Silent);
  ByteReader in(w.bytes.data(), w.size());
  try {
    readSocketSection(in, model, options, RunContext(), console);
    // Reached only if the reader returns; without it the test would pass when nothing is thrown.
    ADD_FAILURE() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.status(), EXIT_END_OF_FILE);
  }
  // Two are allowed because the reader may already have added the record it was reading when the
  // data ran out.
  EXPECT_LE(model.sockets.size(), 2u);  // grown as read, not sized from the count
}

TEST(SocketReader, DebugDumpPerSocket) {
  struct Row {
    std::vector<TSocket> sockets;
    std::string expected;
  };
  // The explicit length is needed to keep the bytes after the NUL. The dump prints just "ab",
  // while the model must hold all five bytes.
  TSocket a = socket(0, std::string("ab\0cd", 5));
  a.position[0] = 1.0f;
  a.position[1] = -0.5f;
  a.position[2] = 1234567.0f;
  const Row rows[] = {
      {{}, "Socket Count: 0\n\n"},
      {{a, socket(0, "")},
       "Socket Count: 2\n\n"
       "ab\nDim   \t1.00000\t-0.500000\t1.23457e+06\nTrans \t0.00000\t0.00000\t0.00000\t1.00000\n"
       "Scale?\t1.00000\t1.00000\t1.00000\n\n"
       "\nDim   \t0.00000\t0.00000\t0.00000\nTrans \t0.00000\t0.00000\t0.00000\t1.00000\n"
       "Scale?\t1.00000\t1.00000\t1.00000\n\n"},
  };
  for (const Row& row : rows) {
    test::TempDir dir;
    std::string input = dir.file("m.ltb");
    // An older dump is put in place first, so the comparison below fails if the reader appends to
    // the file or leaves it alone.
    test::writeFile(input + "_Sockets.txt", {'o', 'l', 'd'});
    TModel t;
    t.sockets = row.sockets;
    ByteWriter w;
    test::writeSocketSection(w, t);
    Model model = modelWithBones({"root"});
    model.inputPath = input;
    Options options;
    options.debug = true;
    Console console(Console::Mode::Silent);
    ByteReader in(w.bytes.data(), w.size());
    readSocketSection(in, model, options, RunContext(), console);
    EXPECT_EQ(test::readFile(input + "_Sockets.txt"), row.expected);
    // The first row has no sockets, so there is no first element to look at.
    if (!row.sockets.empty()) {
      EXPECT_EQ(model.sockets[0].name.size(), 5u);  // the name keeps all bytes
    }
  }
}

TEST(AnimationBindings, OverwriteNamesDimsAndTranslations) {
  struct Row {
    const char* what;
    std::size_t animations;
    std::vector<TBinding> bindings;
  };
  // The three bindings cover a new name, an empty name that must not replace the old one, and
  // records for which there is no animation.
  TBinding renamed;
  renamed.name = "Walk_Fast";
  renamed.dims[0] = 10;
  renamed.translation[2] = 2.5f;
  TBinding unnamed;  // keeps the name from the animation section
  unnamed.dims[1] = 20;
  unnamed.translation[0] = -1;
  TBinding surplus;
  surplus.name = "dropped";
  surplus.dims[2] = 99;
  const Row rows[] = {
      {"none", 2, {}},
      {"as many as animations", 2, {renamed, unnamed}},
      {"more than animations", 1, {renamed, surplus, surplus}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TModel t;
    t.bindings = row.bindings;
    ByteWriter w;
    test::writeBindingBlock(w, t);
    Model model;
    model.animations.resize(row.animations);
    // Gives each animation known values beforehand, so the checks can tell a field that was
    // overwritten from one that was left alone.
    for (Animation& a : model.animations) {
      a.name = "orig";
      a.interpTime = 7;
      a.translation[1] = 5;
    }
    ByteReader in(w.bytes.data(), w.size());
    readAnimationBindings(in, model);
    // Holds for the surplus row too: two of its three bindings have no animation, but their bytes
    // must still be consumed.
    EXPECT_EQ(in.position(), w.size());
    ASSERT_EQ(model.animations.size(), row.animations);
    for (std::size_t i = 0; i < row.animations; ++i) {
      const Animation& a = model.animations[i];
      EXPECT_EQ(a.interpTime, 7u);
      // Without a binding, the animation keeps everything it had before the read.
      if (i >= row.bindings.size()) {
        EXPECT_EQ(a.name, "orig");
        EXPECT_EQ(a.translation[1], 5.0f);
        continue;
      }
      const TBinding& b = row.bindings[i];
      EXPECT_EQ(a.name, b.name.empty() ? "orig" : b.name);
      // Unlike the name, dimensions and translation are always replaced, even by a binding that
      // left them at their defaults; the 5 set above does not survive.
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(a.dims[k], b.dims[k]);
        EXPECT_EQ(a.translation[k], b.translation[k]);
      }
    }
  }
}

// The binding block reads over what the animation section stored: a file that
// ends inside the last translation keeps the old bytes where the file ends.
TEST(AnimationBindings, CutInsideTheLastTranslationKeepsTheBytesTheRecordHeld) {
  TModel t;
  TBinding b;
  b.dims[0] = 4;
  b.translation[0] = -1;
  // The low half is non-zero while the low half of 5.0f is zero, so a partly overwritten value can
  // be recognised. Copying the bits avoids any conversion.
  const std::uint32_t newBits = 0x3F80ABCDu;
  std::memcpy(&b.translation[1], &newBits, 4);
  b.translation[2] = 9;
  t.bindings = {b};
  ByteWriter w;
  test::writeBindingBlock(w, t);
  w.bytes.resize(w.size() - 6);  // 2 bytes into translation y
  Model model;
  model.animations.resize(1);
  float old[3] = {3, 5, 7};
  std::copy(old, old + 3, model.animations[0].translation);
  ByteReader in(w.bytes.data(), w.size());
  // Must return without a stop, as the data ends inside the last field of the block; only the
  // end-of-file mark tells of it.
  readAnimationBindings(in, model);
  EXPECT_TRUE(in.endOfFile());
  const Animation& a = model.animations[0];
  EXPECT_EQ(a.dims[0], 4.0f);
  EXPECT_EQ(a.translation[0], -1.0f);
  std::uint32_t oldBits, gotBits;
  std::memcpy(&oldBits, &old[1], 4);
  std::memcpy(&gotBits, &a.translation[1], 4);
  // Values are stored low byte first, so the two bytes that were read replace the low half. 5.0f
  // is 0x40A00000, which makes the result 0x40A0ABCD.
  EXPECT_EQ(gotBits, (oldBits & 0xFFFF0000u) | (newBits & 0xFFFFu));
  // No byte of z was left in the file, so the old 7 stays.
  EXPECT_EQ(a.translation[2], 7.0f);
}

TEST(AnimationBindings, SurplusRecordsStillStopAShortFile) {
  TModel t;
  TBinding b;
  b.name = "x";
  t.bindings = {b, b};
  ByteWriter w;
  test::writeBindingBlock(w, t);
  // The translation takes the last 12 bytes, so removing 13 also takes one byte of the dimensions.
  w.bytes.resize(w.size() - 13);  // into the dims of the surplus record
  Model model;
  // One animation for two bindings makes the second record surplus. A reader that skipped it
  // without reading would not notice the missing bytes, and nothing would be thrown.
  model.animations.resize(1);
  ByteReader in(w.bytes.data(), w.size());
  EXPECT_THROW(readAnimationBindings(in, model), Stop);
}

}  // namespace
}  // namespace korvex
