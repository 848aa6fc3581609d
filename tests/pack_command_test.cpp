// Packing LTA documents from the command line, end to end: an LTA input is
// packed into an LTB file that korvex reads back to the same document, and
// a file korvex did not write is never replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/stop.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

struct Layout {
  std::uint16_t profile;
  std::vector<std::string> words;
};

const Layout LAYOUTS[] = {
    {P_ROE, {"-roe"}},   {P_ROE | P_VIEW, {"-roe", "-view"}},     {P_TRON, {"-tron"}},
    {P_TRON | P_VIEW, {"-tron", "-view"}}, {P_CARMS, {"-carms"}}, {P_CARMS | P_VIEW, {"-carms", "-view"}},
};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// LTB -> LTA -> packed LTB -> LTA again: the two documents are one, byte for
// byte, under every layout and the section switches a document is written with.
TEST(PackCommand, PacksIntoAFileThatReadsBackToTheSameDocument) {
  const std::vector<std::vector<std::string>> switches = {{}, {"-no_lods"}, {"-no_anims"}, {"-none"}};
  for (const Layout& layout : LAYOUTS) {
    // The house's tracks are laid out for the layouts without a constant first pose.
    const bool house = layout.profile == P_ROE || layout.profile == P_TRON;
    for (int model = 0; model < (house ? 2 : 1); ++model) {
      const std::vector<std::uint8_t> ltb =
          model == 0 ? exampleFileFor(layout.profile) : buildLtb(houseModel(), layout.profile);
      for (const std::vector<std::string>& sw : switches) {
        const std::vector<std::string> options = with(layout.words, sw);
        SCOPED_TRACE(testing::PrintToString(options) + (model == 0 ? " example" : " house"));
        TempDir dir;
        writeFile(dir.file("m.ltb"), ltb);
        ASSERT_EQ(runBinary(with({dir.file("m.ltb"), "-o", dir.file("m.lta")}, options)).status, 0);
        const RunResult packed = runBinary(with({dir.file("m.lta"), "-o", dir.file("p.ltb")}, options));
        ASSERT_EQ(packed.status, 0) << packed.out;
        EXPECT_NE(packed.out.find("Finished Packing:       " + dir.file("p.ltb")), std::string::npos)
            << packed.out;
        ASSERT_EQ(runBinary(with({dir.file("p.ltb"), "-o", dir.file("again.lta")}, options)).status, 0);
        EXPECT_EQ(readFile(dir.file("again.lta")), readFile(dir.file("m.lta")));
      }
    }
  }
}

// Beside the document the LTB file of its name is most likely the game's own
// model: it is never replaced, and neither is a file korvex did not write
// where -o names; korvex's own packed file is replaced, and -update skips it.
TEST(PackCommand, NeverReplacesAFileKorvexDidNotWrite) {
  TempDir dir;
  writeFile(dir.file("gun.ltb"), exampleFileFor(P_ROE));
  ASSERT_EQ(runBinary({dir.file("gun.ltb"), "-roe"}).status, 0);
  const std::string game = readFile(dir.file("gun.ltb"));

  RunResult beside = runBinary({dir.file("gun.lta"), "-roe"});
  EXPECT_EQ(beside.status, EXIT_WRITE_FAILED);
  EXPECT_NE(beside.out.find("Not replacing " + dir.file("gun.ltb") +
                            ": korvex did not write it (it may be the game's own model); give -o " +
                            dir.file("gun.packed.ltb") + " or -out DIR"),
            std::string::npos)
      << beside.out;
  EXPECT_EQ(readFile(dir.file("gun.ltb")), game);

  RunResult first = runBinary({dir.file("gun.lta"), "-roe", "-o", dir.file("gun.packed.ltb")});
  ASSERT_EQ(first.status, 0) << first.out;
  RunResult again = runBinary({dir.file("gun.lta"), "-roe", "-o", dir.file("gun.packed.ltb")});
  EXPECT_EQ(again.status, 0) << again.out;
  RunResult skipped = runBinary({dir.file("gun.lta"), "-roe", "-o", dir.file("gun.packed.ltb"), "-update"});
  EXPECT_EQ(skipped.status, 0);
  EXPECT_NE(skipped.out.find("SKIPPED"), std::string::npos) << skipped.out;

  writeFile(dir.file("mine.ltb"), {1, 2, 3});
  RunResult named = runBinary({dir.file("gun.lta"), "-roe", "-o", dir.file("mine.ltb")});
  EXPECT_EQ(named.status, EXIT_WRITE_FAILED);
  EXPECT_EQ(readFile(dir.file("mine.ltb")), std::string("\x01\x02\x03", 3));
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"gun.lta", "gun.ltb", "gun.packed.ltb", "mine.ltb"}));
}

// What cannot pack is refused before anything is written: the game not
// named, options that convert LTB models only; a document that does not
// parse stops with its line and column, status 2, leaving no file.
TEST(PackCommand, RefusesWhatCannotPack) {
  TempDir dir;
  writeFile(dir.file("m.ltb"), exampleFileFor(P_ROE));
  ASSERT_EQ(runBinary({dir.file("m.ltb"), "-roe", "-o", dir.file("m.lta")}).status, 0);
  const std::string text = readFile(dir.file("m.lta"));
  writeFile(dir.file("cut.lta"), std::vector<std::uint8_t>(text.begin(), text.begin() + 200));
  // A weight line naming bone 300, which no weight block's byte holds: the
  // stop names the shape of that LOD by its line and column.
  std::string past = text;
  const std::string line = "(1 0.750000 2 0.250000 )";
  ASSERT_NE(past.find(line), std::string::npos);
  past.replace(past.find(line), line.size(), "(1 0.750000 300 0.250000 )");
  writeFile(dir.file("bone.lta"), std::vector<std::uint8_t>(past.begin(), past.end()));
  const std::size_t shape = text.find("(shape \"Body\" ");
  ASSERT_NE(shape, std::string::npos);
  const std::size_t shapeLine = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + shape, '\n'));
  const std::size_t shapeColumn = shape - text.rfind('\n', shape);
  // A weight line no stored skin writes (the weights reach 1 before its last
  // bone): packed, it would come back as another line.
  std::string over = text;
  over.replace(over.find(line), line.size(), "(1 0.7 2 0.7 3 0.7)");
  writeFile(dir.file("over.lta"), std::vector<std::uint8_t>(over.begin(), over.end()));
  const std::size_t overLine = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + text.find(line), '\n'));
  const struct {
    std::vector<std::string> args;
    int status;
    std::string line;
  } cases[] = {
      {{dir.file("m.lta"), "-o", dir.file("p.ltb")}, EXIT_USAGE,
       "Packing an LTA document needs the game whose layout to write: give -roe, -tron (-satk) or -carms, with "
       "-view for a view model"},
      {{dir.file("m.lta"), "-roe", "-glb"}, EXIT_USAGE,
       "-glb converts an LTB model; an LTA document is packed into an LTB file"},
      {{dir.file("m.lta"), "-auto"}, EXIT_USAGE,
       "-auto finds the layout of an LTB model; to pack an LTA document, name the game"},
      {{dir.file("m.lta"), "-roe", "-o", "-"}, EXIT_USAGE,
       "-o - writes an LTA document; give -o the path of the LTB file"},
      {{dir.file("cut.lta"), "-roe", "-o", dir.file("p.ltb")}, EXIT_INVALID_NUMBER, dir.file("cut.lta") + ":"},
      {{dir.file("over.lta"), "-roe", "-o", dir.file("p.ltb")}, EXIT_INVALID_NUMBER,
       dir.file("over.lta") + ":" + std::to_string(overLine) + ":"},
      {{dir.file("m.lta"), "-roe", "-o", dir.file("p.lta")}, EXIT_USAGE,
       "-o " + dir.file("p.lta") + " names an LTA file; packing writes an LTB file: give -o NAME.ltb"},
      {{dir.file("bone.lta"), "-roe", "-o", dir.file("p.ltb")}, EXIT_INVALID_NUMBER,
       dir.file("bone.lta") + ":" + std::to_string(shapeLine) + ":" + std::to_string(shapeColumn) +
           ": Cannot pack mesh 0 \"Body\" LOD 0 vertex 1: its bone number 300.000000 in slot 1"},
  };
  // Under -quiet the parser's PATH:LINE:COLUMN is not named twice.
  RunResult quiet = runBinary({dir.file("cut.lta"), "-roe", "-quiet", "-o", dir.file("p.ltb")});
  std::string atLineStart(1, '\n');  // built in steps: GCC 12 warns falsely of "\n" + string
  atLineStart += dir.file("cut.lta");
  atLineStart += ':';
  EXPECT_NE(quiet.out.find(atLineStart), std::string::npos) << quiet.out;
  EXPECT_EQ(quiet.out.find(dir.file("cut.lta") + ": " + dir.file("cut.lta")), std::string::npos) << quiet.out;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult r = runBinary(c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    // -o -'s console text is on standard error.
    EXPECT_NE((r.out + r.err).find(c.line), std::string::npos) << r.out << r.err;
  }
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"bone.lta", "cut.lta", "m.lta", "m.ltb", "over.lta"}));

  // A document saved with a UTF-8 byte-order mark is a document.
  const std::string marked = "\xEF\xBB\xBF" + text;
  writeFile(dir.file("marked.lta"), std::vector<std::uint8_t>(marked.begin(), marked.end()));
  RunResult bom = runBinary({dir.file("marked.lta"), "-roe", "-o", dir.file("marked.ltb")});
  EXPECT_EQ(bom.status, 0) << bom.out;
}

// -info prints what the document holds, as for an LTB file, with or without
// the game it would pack into.
TEST(PackCommand, InfoShowsWhatTheDocumentHolds) {
  TempDir dir;
  writeFile(dir.file("m.ltb"), exampleFileFor(P_ROE));
  ASSERT_EQ(runBinary({dir.file("m.ltb"), "-roe"}).status, 0);
  RunResult ltb = runBinary({dir.file("m.ltb"), "-info", "-roe"});
  RunResult lta = runBinary({dir.file("m.lta"), "-info"});
  ASSERT_EQ(lta.status, 0) << lta.out;
  EXPECT_NE(lta.out.find("Document:     LTA text\n"), std::string::npos) << lta.out;
  // From the meshes on, the two blocks are one, but for what the document
  // does not hold: the mesh types and the compressions.
  EXPECT_NE(lta.out.find("      0         6          4     -         1  0.000000\n"), std::string::npos) << lta.out;
  EXPECT_NE(lta.out.find("          2         500            -     200  Idle\n"), std::string::npos) << lta.out;
  const std::string bones = "Bones:";
  EXPECT_EQ(lta.out.substr(lta.out.find(bones), lta.out.find("Animations:") - lta.out.find(bones)),
            ltb.out.substr(ltb.out.find(bones), ltb.out.find("Animations:") - ltb.out.find(bones)));
  EXPECT_EQ(lta.out.substr(lta.out.find("Sockets:")), ltb.out.substr(ltb.out.find("Sockets:")));
  RunResult named = runBinary({dir.file("m.lta"), "-info", "-roe"});
  EXPECT_NE(named.out.find("Packs as:     Rubies of Eventide model (-roe)\n"), std::string::npos) << named.out;
}

// In folder mode and among several inputs the LTA documents are packed with
// -pack alone, and then the LTB files are not converted; without it they are
// korvex's own files, left out.
TEST(PackCommand, FoldersPackTheirDocumentsWithPack) {
  TempDir dir;
  writeFile(dir.file("a.ltb"), exampleFileFor(P_ROE));
  ASSERT_EQ(runBinary({dir.file("a.ltb"), "-roe", "-o", dir.file("f/one.lta")}).status, 0);
  ASSERT_EQ(runBinary({dir.file("a.ltb"), "-roe", "-o", dir.file("f/sub/two.lta")}).status, 0);
  writeFile(dir.file("f/three.ltb"), exampleFileFor(P_ROE));

  RunResult packed = runBinary({"-pack", "-roe", dir.file("f"), "-out", dir.file("out")});
  ASSERT_EQ(packed.status, 0) << packed.out;
  EXPECT_TRUE(fileExists(dir.file("out/one.ltb")));
  EXPECT_TRUE(fileExists(dir.file("out/sub/two.ltb")));
  EXPECT_FALSE(fileExists(dir.file("out/three.lta")));

  RunResult converted = runBinary({"-roe", dir.file("f"), "-out", dir.file("conv")});
  ASSERT_EQ(converted.status, 0) << converted.out;
  EXPECT_TRUE(fileExists(dir.file("conv/three.lta")));
  EXPECT_FALSE(fileExists(dir.file("conv/one.ltb")));

  RunResult noGame = runBinary({"-pack", dir.file("f")});
  EXPECT_EQ(noGame.status, EXIT_USAGE);

  // Beside a document a file korvex did not write stays; folder mode, which
  // takes no -o, suggests -out alone.
  const std::string three = readFile(dir.file("conv/three.lta"));
  writeFile(dir.file("f/three.lta"), std::vector<std::uint8_t>(three.begin(), three.end()));
  RunResult beside = runBinary({"-pack", "-roe", dir.file("f")});
  EXPECT_EQ(beside.status, EXIT_BATCH_FAILED) << beside.out;
  EXPECT_NE(beside.out.find("FAILED three.lta: Not replacing " + dir.file("f") + shownPath("/three.ltb") +
                            ": korvex did not write it (it may be the game's own model); give -out DIR\n"),
            std::string::npos)
      << beside.out;
}


// -base: the unedited document packs over its LTB file to that file byte for
// byte (its layout read from the header); a moved vertex changes the four
// bytes of its number alone; a document of another structure stops, status 2.
TEST(PackCommand, PacksOverTheFileItWasConvertedFrom) {
  TempDir dir;
  writeFile(dir.file("m.ltb"), exampleFileFor(P_ROE));
  writeFile(dir.file("house.ltb"), buildLtb(houseModel(), P_ROE));
  ASSERT_EQ(runBinary({dir.file("m.ltb"), "-roe"}).status, 0);
  const std::string original = readFile(dir.file("m.ltb"));

  RunResult same = runBinary({dir.file("m.lta"), "-base", dir.file("m.ltb"), "-o", dir.file("same.ltb")});
  ASSERT_EQ(same.status, 0) << same.out;
  EXPECT_EQ(readFile(dir.file("same.ltb")), original);

  std::string text = readFile(dir.file("m.lta"));
  const std::string vertex = "( 1.000000 2.000000 3.000000)";
  ASSERT_NE(text.find(vertex), std::string::npos);
  text.replace(text.find(vertex), vertex.size(), "( 1.500000 2.000000 3.000000)");
  writeFile(dir.file("moved.lta"), std::vector<std::uint8_t>(text.begin(), text.end()));
  RunResult moved = runBinary({dir.file("moved.lta"), "-base", dir.file("m.ltb"), "-o", dir.file("moved.ltb")});
  ASSERT_EQ(moved.status, 0) << moved.out;
  const std::string packed = readFile(dir.file("moved.ltb"));
  ASSERT_EQ(packed.size(), original.size());
  std::size_t first = 0, last = 0, differ = 0;
  for (std::size_t i = 0; i < packed.size(); ++i) {
    if (packed[i] == original[i]) continue;
    if (differ++ == 0) first = i;
    last = i;
  }
  EXPECT_GE(differ, 1u);
  EXPECT_LE(last - first, 3u) << "one float32 changed";
  ASSERT_EQ(runBinary({dir.file("moved.ltb"), "-roe", "-o", dir.file("again.lta")}).status, 0);
  EXPECT_EQ(readFile(dir.file("again.lta")), text);

  RunResult other = runBinary({dir.file("m.lta"), "-base", dir.file("house.ltb"), "-o", dir.file("other.ltb")});
  EXPECT_EQ(other.status, EXIT_INVALID_NUMBER) << other.out;
  EXPECT_NE(other.out.find("packing without -base writes it"), std::string::npos) << other.out;
  EXPECT_FALSE(fileExists(dir.file("other.ltb")));

  // The base beside the document is the game's file: never replaced.
  RunResult beside = runBinary({dir.file("m.lta"), "-base", dir.file("m.ltb")});
  EXPECT_EQ(beside.status, EXIT_WRITE_FAILED) << beside.out;
  EXPECT_NE(beside.out.find("Not replacing " + dir.file("m.ltb") + ": korvex did not write it"), std::string::npos)
      << beside.out;
  EXPECT_EQ(readFile(dir.file("m.ltb")), original);
  RunResult notLta = runBinary({dir.file("m.ltb"), "-base", dir.file("house.ltb"), "-o", dir.file("x.lta")});
  EXPECT_EQ(notLta.status, EXIT_USAGE);
  EXPECT_NE(notLta.out.find("-base packs an LTA document over an LTB file; " + dir.file("m.ltb") +
                            " is no LTA document"),
            std::string::npos)
      << notLta.out;
}

}  // namespace
}  // namespace korvex::test
