// Bone, weight-set and child-model readers: fields, dumps, short files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ltb/bones.h"
#include "ltb/child_models.h"
#include "ltb/weight_sets.h"
#include "platform/console.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"
#include "support/stops.h"

namespace korvex {
namespace {

using test::ByteWriter;
using test::StopOutcome;
using test::stopStatusOf;
using test::TModel;

using SectionReader = std::function<void(ByteReader&, Model&, const Options&, const RunContext&, Console&)>;

// Runs one section reader on bytes, with the dumps (if any) beside dir/m.ltb.
struct SectionRun {
  // Every run has its own directory, so dumps of one case cannot be taken for those of another.
  test::TempDir dir;
  Model model;
  Console console{Console::Mode::Capture};
  // Set only after the reader returns. When the reader stops, the exception skips that line and
  // the value stays as it was.
  std::size_t consumed = 0;

  // Only the path is set; no input file is created. That is why a run without dumps leaves the
  // directory empty.
  SectionRun() { model.inputPath = dir.file("m.ltb"); }

  // Dumps are on unless a test turns them off. The model and the console are kept between calls,
  // so several sections can be read into one run, as NoDumpsWithoutDebug does.
  void read(const SectionReader& reader, const std::vector<std::uint8_t>& bytes, bool debug = true) {
    Options options;
    options.debug = debug;
    ByteReader in(bytes.data(), bytes.size());
    reader(in, model, options, RunContext(), console);
    consumed = in.position();
  }
  // The suffix follows the full input name, extension included, as in "m.ltb_Bones.txt".
  std::string dump(const std::string& suffix) const { return test::readFile(model.inputPath + suffix); }
};

// These bytes hold no bone count. The reader takes it from model.boneCount, so a test must set
// that and size the bone list before reading.
std::vector<std::uint8_t> boneBytes(const TModel& m) {
  ByteWriter w;
  test::writeBoneSection(w, m);
  return w.bytes;
}

std::vector<std::uint8_t> weightSetBytes(const TModel& m) {
  ByteWriter w;
  test::writeWeightSetSection(w, m);
  return w.bytes;
}

std::vector<std::uint8_t> childModelBytes(const TModel& m) {
  ByteWriter w;
  test::writeChildModelSection(w, m);
  return w.bytes;
}

// The two bones cover a full record and one with an empty name. Besides the fields, the test
// checks that the reader consumes exactly the section's bytes, so that a following section would
// start at the right place.
TEST(BoneSection, ReadsEveryFieldAndDumpsEachBone) {
  TModel m;
  test::TBone root = test::bone("root", 0xFFFFFFFFu);
  root.index = 7;
  root.pad = 0xAB;  // the byte after the index is never used
  // The values are picked for the dump's number format of six significant digits with trailing
  // zeros kept: -2 becomes "-2.00000", 123456 becomes "123456." and 1e-5 switches to the exponent
  // form.
  const float matrix[16] = {0.5f, -2.0f, 123456.0f, 1e-5f, 0, 1, 0, 0, 0, 0, 1, 0, 10.25f, 0, 0, 1};
  std::copy(matrix, matrix + 16, root.matrix);
  m.bones = {root, test::bone("", 3)};

  SectionRun run;
  run.model.boneCount = 2;
  run.model.bones.assign(3, Bone{});  // as with -view: one extra record, not in the file
  std::vector<std::uint8_t> bytes = boneBytes(m);
  run.read(readBoneSection, bytes);

  EXPECT_EQ(run.consumed, bytes.size());
  EXPECT_EQ(run.console.captured(), "=============================\nReading in Bones: ...\n");
  const Bone& b0 = run.model.bones[0];
  EXPECT_EQ(b0.name, "root");
  EXPECT_EQ(b0.index, 7);
  EXPECT_EQ(b0.childCount, 0xFFFFFFFFu);
  // Exact comparison is right here, because the floats are stored and read without any arithmetic.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(b0.matrix[k], matrix[k]) << k;
  EXPECT_EQ(run.model.bones[1].name, "");
  EXPECT_EQ(run.model.bones[1].childCount, 3u);
  EXPECT_EQ(run.model.bones[1].matrix[15], 1.0f);
  // The third record lies beyond boneCount, so the reader must leave it at its defaults. The dump
  // below likewise lists two bones, not three.
  EXPECT_EQ(run.model.bones[2].name, "");
  EXPECT_EQ(run.model.bones[2].matrix[0], 0.0f);

  EXPECT_EQ(run.dump("_Bones.txt"),
            "Bone Count: 2\n\n"
            "root\t7\n"
            "0.500000\t-2.00000\t123456.\t1.00000e-05\n"
            "0.00000\t1.00000\t0.00000\t0.00000\n"
            "0.00000\t0.00000\t1.00000\t0.00000\n"
            "10.2500\t0.00000\t0.00000\t1.00000\n"
            "Children: 4294967295\n\n"
            "\t0\n"
            "1.00000\t0.00000\t0.00000\t0.00000\n"
            "0.00000\t1.00000\t0.00000\t0.00000\n"
            "0.00000\t0.00000\t1.00000\t0.00000\n"
            "0.00000\t0.00000\t0.00000\t1.00000\n"
            "Children: 3\n\n");
}

// The bytes are there to be left alone: with a bone count of zero the reader must not touch them,
// yet the dump is still written with its heading.
TEST(BoneSection, NoBonesReadsNothing) {
  SectionRun run;
  std::vector<std::uint8_t> bytes = {1, 2, 3};
  run.read(readBoneSection, bytes);
  EXPECT_EQ(run.consumed, 0u);
  EXPECT_EQ(run.dump("_Bones.txt"), "Bone Count: 0\n\n");
}

// The sizes sit around the line break of the dump: no weights give no weight line, five fill
// exactly one line without an empty one after it, and six carry the last over to a second line. An
// empty name still takes up a line.
TEST(WeightSetSection, ReadsSetsAndDumpsFiveWeightsToALine) {
  TModel m;
  m.weightSets = {
      {"none", {}, {}},
      {"five", {1, 2, 3, 4, 5}, {}},
      {"six", {0.5f, 1e-7f, 123456789.0f, -0.25f, 100000, 6}, {}},
      {"", {0.5f}, {}},
  };
  SectionRun run;
  std::vector<std::uint8_t> bytes = weightSetBytes(m);
  run.read(readWeightSetSection, bytes);

  EXPECT_EQ(run.consumed, bytes.size());
  EXPECT_EQ(run.console.captured(), "=============================\nReading in Weight Sets: ...\n");
  ASSERT_EQ(run.model.weightSets.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(run.model.weightSets.name(i), m.weightSets[i].name);
    // A span has no comparison operator, so the weights are copied into a vector first.
    std::span<const float> weights = run.model.weightSets.weights(i);
    EXPECT_EQ(std::vector<float>(weights.begin(), weights.end()), m.weightSets[i].weights);
  }
  EXPECT_EQ(run.dump("_WeightSets.txt"),
            "Weight Sets: 4\n"
            "none\n"
            "five\n1 2 3 4 5 \n"
            "six\n0.5 1e-07 1.23457e+08 -0.25 100000 \n6 \n"
            "\n0.5 \n");
}

TEST(WeightSetSection, NoSets) {
  SectionRun run;
  run.read(readWeightSetSection, weightSetBytes(TModel{}));
  EXPECT_TRUE(run.model.weightSets.empty());
  // The four bytes are the set count itself, which is present even when there are no sets.
  EXPECT_EQ(run.consumed, 4u);
  EXPECT_EQ(run.dump("_WeightSets.txt"), "Weight Sets: 0\n");
}

// A count of 3 stands for two names and a count of 1 for none. A count of 0 also reads no names,
// but the dump prints count - 1 in unsigned arithmetic, which wraps to 4294967295.
TEST(ChildModelSection, CountIsOneMoreThanTheEntries) {
  struct Case {
    std::uint32_t count;
    std::vector<std::string> names;
    std::string dump;
  } cases[] = {
      {0, {}, "Child Count: 4294967295\n"},
      {1, {}, "Child Count: 0\n"},
      {3, {"Models\\arm.ltb", ""}, "Child Count: 2\nModels\\arm.ltb\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    TModel m;
    m.childModelCount = c.count;
    m.childModels = c.names;
    SectionRun run;
    std::vector<std::uint8_t> bytes = childModelBytes(m);
    run.read(readChildModelSection, bytes);

    EXPECT_EQ(run.consumed, bytes.size());
    EXPECT_EQ(run.console.captured(), "=============================\nReading in Child Models: ...\n");
    // The model keeps the count as stored in the file, without taking off one.
    EXPECT_EQ(run.model.childModelCount, c.count);
    ASSERT_EQ(run.model.childModels.size(), c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(run.model.childModels[i], c.names[i]);
    }
    EXPECT_EQ(run.dump("_ChildModels.txt"), c.dump);
  }
}

TEST(SkeletonSections, NoDumpsWithoutDebug) {
  SectionRun run;
  // The bone section needs the count and one record in place beforehand; the other two readers
  // take their counts from the bytes.
  run.model.boneCount = 1;
  run.model.bones.assign(1, Bone{});
  TModel m;
  m.bones = {test::bone("a", 0)};
  run.read(readBoneSection, boneBytes(m), false);
  run.read(readWeightSetSection, weightSetBytes(m), false);
  run.read(readChildModelSection, childModelBytes(m), false);
  EXPECT_TRUE(run.dir.list().empty());
}

// Huge counts in short files: the end-of-file stop, with no allocation sized
// from the count.
TEST(SkeletonSections, HugeCountsInShortFilesStopAtTheEndOfFile) {
  {
    // The header claims 4294967295 sets, but the bytes end after one complete set of two weights.
    ByteWriter w;
    w.u32(0xFFFFFFFFu);
    w.name("set");
    w.u32(2);
    w.f32(1);
    w.f32(2);
    SectionRun run;
    EXPECT_EQ(stopStatusOf([&] { run.read(readWeightSetSection, w.bytes); }), EXIT_END_OF_FILE);
    // A small capacity shows that the list grew with the sets read and was not reserved from the
    // count.
    EXPECT_LE(run.model.weightSets.capacity(), 4u);
    ASSERT_EQ(run.model.weightSets.size(), 1u);  // the set completed before the stop
  }
  {
    TModel m;
    // The third field replaces the weight count written for the set, so two weights follow a claim
    // of 4294967295. The set is never completed and must not appear in the model.
    m.weightSets = {{"set", {1, 2}, 0xFFFFFFFFu}};
    SectionRun run;
    EXPECT_EQ(stopStatusOf([&] { run.read(readWeightSetSection, weightSetBytes(m)); }), EXIT_END_OF_FILE);
    EXPECT_TRUE(run.model.weightSets.empty());
  }
  {
    TModel m;
    // This count asks for 4294967294 names while only two follow.
    m.childModelCount = 0xFFFFFFFFu;
    m.childModels = {"a.ltb", "b.ltb"};
    SectionRun run;
    EXPECT_EQ(stopStatusOf([&] { run.read(readChildModelSection, childModelBytes(m)); }), EXIT_END_OF_FILE);
    EXPECT_LE(run.model.childModels.capacity(), 8u);
    EXPECT_FALSE(test::fileExists(run.model.inputPath + "_ChildModels.txt"));  // written only at the end
  }
}

// Every cut of a section either stops at the end of file or leaves the end of
// file marked for the next read; no cut reads past the bytes.
TEST(SkeletonSections, EveryTruncationEndsCleanly) {
  TModel m;
  m.bones = {test::bone("root", 1), test::bone("child", 0)};
  m.weightSets = {{"w", {1, 2, 3}, {}}, {"", {}, {}}};
  m.childModels = {"x.ltb", "yy.ltb"};
  struct Section {
    const char* name;
    SectionReader reader;
    std::vector<std::uint8_t> bytes;
  } sections[] = {
      {"bones", readBoneSection, boneBytes(m)},
      {"weight sets", readWeightSetSection, weightSetBytes(m)},
      {"child models", readChildModelSection, childModelBytes(m)},
  };
  for (const Section& s : sections) {
    // The full length is left out on purpose, since a complete section neither stops nor has to
    // mark the end of file.
    for (std::size_t cut = 0; cut < s.bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(s.name) + " cut at " + std::to_string(cut));
      // Copying just the cut part means that a read beyond it leaves the buffer and cannot quietly
      // find the rest of the section.
      std::vector<std::uint8_t> bytes(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      Model model;
      model.boneCount = 2;
      model.bones.assign(2, Bone{});
      Console console(Console::Mode::Silent);
      ByteReader in(bytes.data(), bytes.size());
      const StopOutcome outcome = stopStatusOf([&] { s.reader(in, model, Options{}, RunContext(), console); });
      // A cut inside the final field may let the reader return normally. The reader's end-of-file
      // mark is then the only sign that data ran out, so it must be set.
      if (!(outcome == EXIT_END_OF_FILE)) {
        EXPECT_TRUE(in.endOfFile());
      }
      EXPECT_LE(in.position(), cut);
    }
  }
}

}  // namespace
}  // namespace korvex
