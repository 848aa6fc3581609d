// The example model, which holds every section, converted under every game
// option with and without -view and compared whole with documents that were
// read through line by line.
#include <gtest/gtest.h>

#include "support/example_model.h"
#include "support/golden.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

// Each row encodes the example model for one profile, converts it with the matching options and
// compares the LTA text with a stored document. Rows that name the same document also prove their
// outputs equal: -roe, -tron and -satk without -view all meet example-roe.lta.
TEST(WholeModel, EveryLayoutGivesItsDocument) {
  // Tron 2.0 reads like Rubies of Eventide; Combat Arms reads the same with
  // and without -view (the extra view bone is never written).
  struct Case {
    // Selects the layout of the bytes written, while options tells korvex how to read them, so the
    // two must agree: a row with P_VIEW also passes -view.
    std::uint16_t profile;
    std::vector<std::string> options;
    std::string expected;
  } cases[] = {
      {P_ROE, {"-roe"}, "example-roe.lta"},
      {P_ROE | P_VIEW, {"-roe", "-view"}, "example-roe-view.lta"},
      {P_TRON, {"-tron"}, "example-roe.lta"},
      {P_TRON, {"-satk"}, "example-roe.lta"},
      {P_TRON | P_VIEW, {"-satk", "-view"}, "example-roe-view.lta"},
      {P_TRON | P_VIEW, {"-tron", "-view"}, "example-roe-view.lta"},
      {P_CARMS, {"-carms"}, "example-carms.lta"},
      {P_CARMS | P_VIEW, {"-carms", "-view"}, "example-carms.lta"},
  };
  for (const Case& c : cases) {
    // The label takes any second option to be -view, which holds for the rows above; a row with
    // another one would be mislabelled.
    SCOPED_TRACE(c.options.front() + (c.options.size() > 1 ? " -view" : ""));
    // A new folder for each row, so the m.lta compared below cannot be left over from an earlier
    // row.
    TempDir dir;
    writeFile(dir.file("m.ltb"), exampleFileFor(c.profile));
    std::vector<std::string> args = {dir.file("m.ltb")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = runBinary(args);
    // A failed run ends the whole test here, whereas a mismatch below still lets the remaining
    // rows run.
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(matchesGolden(readTextFile(dir.file("m.lta")), c.expected));
  }
}

TEST(WholeModel, ConsoleOfAFullRun) {
  TempDir dir;
  writeFile(dir.file("m.ltb"), exampleFileFor(P_ROE));
  // The bare name, run from within the folder, keeps the temporary path out of the console text,
  // so it can be compared whole.
  RunResult r = runBinary({"m.ltb"}, "", dir.path());
  ASSERT_EQ(r.status, 0);
  // Trailing spaces and tabs count too. The numbers hang together: Body's two sub lines return as
  // Lod 1 and 2 of 2, and the 4 bones as Bone 1 to 4 for each animation.
  EXPECT_EQ(r.out,
            "korvex - LTB to LTA model converter\n"
            "Trying to Open: m.ltb as a model \n"
            "Success... Continuing\n"
            "Body \t sub1:\t1 4 \nBody \t sub2:\t1 4 \nGun \t sub1:\t1 1 \n"
            "=============================\nReading in Bones: ...\n"
            "=============================\nReading in Weight Sets: ...\n"
            "=============================\nReading in Child Models: ...\n"
            "=============================\nReading in Animations: ...\nIdle\nWalk\n"
            "=============================\nReading in Sockets: ...\n"
            " =============================== \n"
            "Meshes:         2\nBones:          4\nAnimations:     2\nSockets:        2\n"
            "ChildModels:    1\nWeight Sets:    1\n"
            " =============================== \n"
            "Saving to LTA... \n"
            "Saving...Sockets...Done \n"
            "Saving...Mesh: 1 of 2      Lod: 1 of 2\n2 of 2\n"
            "Saving...Mesh: 2 of 2      Lod: 1 of 1\n"
            "Saving...Bones...Done \n"
            "Saving...Animation: 1 of 2      Bone 1 of 4Bone 2 of 4Bone 3 of 4Bone 4 of 4\n"
            "Saving...Animation: 2 of 2      Bone 1 of 4Bone 2 of 4Bone 3 of 4Bone 4 of 4\n"
            " =============================== \n"
            "Finished Decompiling:   m.lta \n \n");
}

}  // namespace
}  // namespace korvex::test
