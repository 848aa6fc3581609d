// End-to-end runs of the korvex binary: command line, summary, stops and the
// output file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "app/convert_model.h"
#include "app/run_options.h"
#include "lta/memory_sink.h"
#include "ltb/byte_reader.h"
#include "platform/console.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"
#include "support/unprivileged.h"

namespace korvex::test {
namespace {

const std::string BANNER = "korvex - LTB to LTA model converter\n";
const std::string ERROR_TEXT_END = std::string(ERROR_HINT);

// The full text of a stop when the run was told its layout: banner, message on a line of its own,
// then the general hint. Runs without a game option end with noLayoutText instead.
std::string stopText(std::string_view message) {
  return std::string(ERROR_BANNER) + std::string(message) + "\n" + std::string(ERROR_HINT);
}

// The stop of a run without a game option that no layout fits: the header
// layout's stop, then the pointer to -info instead of the hint.
const std::string NO_LAYOUT_FITS = "No layout fits this model; korvex -info shows what each layout reads.\n";
std::string noLayoutText(std::string_view message) {
  return std::string(ERROR_BANNER) + std::string(message) + "\n" + NO_LAYOUT_FITS;
}

// A file whose header says one bone and one animation, and which holds
// nothing after the header.
TModel headerOnly() {
  // The smallest model the tests build on. Its "cmd" and 2.5 come back in the expected documents
  // as (set-command-string "cmd" ) and 2.500000, so changing them here breaks those comparisons.
  TModel m;
  m.commandString = "cmd";
  m.globalRadius = 2.5f;
  m.animationCount = 1;
  m.boneCount = 1;
  m.endAfter = EndAfter::Header;
  return m;
}

// Rebuilds the summary block the binary prints. Each count is right-aligned in five columns, so 1
// becomes four spaces and a 1; the spaces are part of the comparison. The arguments follow the
// printed order, so summary(0, 1, 2, 0, 0, 0) means one bone and two animations.
std::string summary(int meshes, int bones, int anims, int sockets, int childModels, int weightSets) {
  char b[512];
  std::snprintf(b, sizeof b,
                " =============================== \nMeshes:     %5d\nBones:      %5d\nAnimations: %5d\n"
                "Sockets:    %5d\nChildModels:%5d\nWeight Sets:%5d\n =============================== \n",
                meshes, bones, anims, sockets, childModels, weightSets);
  return b;
}

TEST(CommandLine, NoArgumentsShowsUsageAndWaitsForALine) {
  RunResult r = runBinary({}, "x\nmore\n");
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 looks for the text at the very start only, so this is a prefix test. The
  // spelling of the expected words has to match the output byte for byte.
  ASSERT_EQ(r.out.rfind(BANNER + "Invaild Usage!\nkorvex.exe [M] [T] [O] \n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\t \"-no_wset\" doesn't output weight sets \n"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with("\n\nPress Any Key To Continue...\n"));
  EXPECT_TRUE(r.err.empty());

  // With no line to wait for, the run must still end, with the same text and status as before.
  RunResult closed = runBinary({});  // standard input at its end
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.out, r.out);
}

TEST(CommandLine, OptionTable) {
  // Each row lists the arguments and the full set of options they must lead to. The rows also fix
  // how options combine: -view after -tron adds 8 to the 2 and gives 10, while -tron after -view
  // sets the profile to 2 and drops the view part. A later -all does not bring back what -none or
  // -no_bones switched off.
  struct Case {
    std::vector<std::string> args;
    std::uint16_t profile;
    bool bones, anims, sockets, lods, child, wsets, debug;
    // The error parseOptions returns, empty when it knows every word.
    std::string console;
  } cases[] = {
      {{"-view", "-tron"}, 2, true, true, true, true, true, true, false, ""},
      {{"-tron", "-view"}, 10, true, true, true, true, true, true, false, ""},
      {{"-satk"}, 2, true, true, true, true, true, true, false, ""},
      {{"-carms", "-roe"}, 1, true, true, true, true, true, true, false, ""},
      {{"-none", "-all"}, 0, true, true, true, true, false, false, false, ""},
      {{"-no_bones", "-all"}, 0, false, true, true, true, true, true, false, ""},
      {{"-no_lods", "-no_anims", "-no_sockets"}, 0, true, false, false, false, true, true, false, ""},
      {{"-no_child", "-no_wsets", "-debug", "-debug"}, 0, true, true, true, true, false, false, true, ""},
      // The usage text's spelling of -no_wsets.
      {{"-no_wset"}, 0, true, true, true, true, true, false, false, ""},
      // Other letter case, a word that merely begins with an option: the
      // first word that is no option is the error; the others still apply.
      {{"-NO_WSET", "-VIEW", "-viewx", "-no_lods"},
       0, true, true, true, false, true, true, false,
       "Unknown option: -NO_WSET (did you mean -no_wset?)\nkorvex -h lists the options."},
      {{"-tron", "view"}, 2, true, true, true, true, true, true, false,
       "Unknown option: view (did you mean -view?)\nkorvex -h lists the options."},
  };
  for (const Case& c : cases) {
    // A fresh Options for each row, so that a field no argument touches shows its default and
    // nothing carries over from the row before.
    Options o;
    const std::string error = parseOptions(c.args, o);
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(o.profile, c.profile);
    EXPECT_EQ(o.withBones, c.bones);
    EXPECT_EQ(o.withAnims, c.anims);
    EXPECT_EQ(o.withSockets, c.sockets);
    EXPECT_EQ(o.withLods, c.lods);
    EXPECT_EQ(o.withChildModels, c.child);
    EXPECT_EQ(o.withWeightSets, c.wsets);
    EXPECT_EQ(o.debug, c.debug);
    EXPECT_EQ(error, c.console);
  }
}

// After "Failed!... Closing" the system's reason why the input did not open.
TEST(Driver, InputThatCannotBeOpenedSaysWhy) {
  TempDir dir;
  writeFile(dir.file("locked.ltb"), {1, 2, 3});
  writeFile(dir.file("plain"), {1});
  openUp(dir.path());
  // With mode 0 nobody may read the file except root, who is not held back by the mode bits; that
  // is why this case runs as an unprivileged user.
  chmod(dir.file("locked.ltb").c_str(), 0);
  ASSERT_EQ(mkfifo(dir.file("pipe.ltb").c_str(), 0644), 0);
  // One input path with the reason expected for it, and two marks for the places where the case
  // can't be tried.
  struct Case {
    std::string path;
    std::string reason;
    bool unprivileged;  // root would read it
    bool posixOnly;     // Wine gives its own reason
  };
  const std::vector<Case> cases = {
      {dir.file("missing.ltb"), "No such file or directory", false, false},
      {dir.file("locked.ltb"), "Permission denied", true, false},
      {dir.file("plain/m.ltb"), "Not a directory", false, true},
      {dir.file("pipe.ltb"), "Not a regular file", false, true},  // opening it would wait for a writer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.posixOnly && underWine()) continue;
    // Only this case is left out when the privileges can't be dropped; the others still run.
    if (c.unprivileged && !unprivilegedSkipReason(false).empty()) continue;
    RunResult r = c.unprivileged ? runUnprivileged({}, {c.path, "-tron"}) : runBinary({c.path, "-tron"});
    EXPECT_EQ(r.status, 1);
    // The whole output is compared, so the run must end right after the reason, with no reader
    // stop or hint behind it.
    EXPECT_EQ(r.out, BANNER + "Trying to Open: " + c.path + " as a Tron 2.0 model \nFailed!... Closing\nCould not open " +
                         c.path + ": " + c.reason + "\n");
  }
  chmod(dir.file("locked.ltb").c_str(), 0644);
  // An option given first is that option; with no input the run ends at once.
  RunResult r = runBinary({"-debug"}, "", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, BANNER + "No model or folder given; korvex -h shows how to name one\n");
  // Nothing was written by the failed runs or by the one without an input: the folder holds just
  // what the test put there.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"locked.ltb", "pipe.ltb", "plain"}));
}

// The run and the in-memory path convert through one core: the same reading
// text, warning, summary, stop and document; the run adds only the lines of
// its file (opening, "Saving to LTA... ", the closing lines).
TEST(Driver, RunAndInMemoryConversionAgree) {
  if (underWine()) GTEST_SKIP() << "the Windows build ends its lines with CR LF";
  const std::vector<std::uint8_t> whole = exampleFileFor(P_ROE);
  // The status is expected from both ways of converting, the binary and convertBytes.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int status;
  };
  // Five bytes missing at the end fall inside the last value and the conversion still succeeds,
  // whereas a file of 300 bytes ends too early and stops. Both ways must draw that line at the
  // same place.
  const std::vector<Case> cases = {
      {"whole", whole, EXIT_OK},
      {"cut inside the last value", std::vector<std::uint8_t>(whole.begin(), whole.end() - 5), EXIT_OK},
      {"cut in the middle", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 300), EXIT_END_OF_FILE},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(dir.file("in.ltb"), c.bytes);
    RunResult run = runBinary({"in.ltb", "-jobs", "1"}, "", dir.path());
    MemorySink sink;
    Console console(Console::Mode::Capture);
    Options options;
    // The options stay at their defaults because the run above gets no option that changes the
    // conversion. A wrong status ends the test here, as the text compared below depends on it.
    ASSERT_EQ(convertBytes(c.bytes.data(), c.bytes.size(), options, RunContext(), sink, console), c.status);
    EXPECT_EQ(run.status, c.status);
    std::string expected = console.captured();
    if (c.status == EXIT_OK) {
      // The opening of the file is announced between the summary and the writer's own lines, so
      // "Saving to LTA... " has to be inserted after the summary's end and can't just be appended.
      // The 1 is the example's weight-set count, padded to five columns.
      const std::string summaryEnd = "Weight Sets:    1\n =============================== \n";
      const std::size_t at = expected.find(summaryEnd);
      ASSERT_NE(at, std::string::npos) << expected;
      expected.insert(at + summaryEnd.size(), "Saving to LTA... \n");
      expected += " =============================== \nFinished Decompiling:   in.lta \n \n";
      EXPECT_EQ(readFile(dir.file("in.lta")), sink.text());
    } else {
      // The run tries the other layouts, which do not fit either.
      ASSERT_TRUE(expected.ends_with(ERROR_HINT)) << expected;
      // Swaps the last part of the stop: the hint is cut off by its length and the pointer to
      // -info takes its place.
      expected.resize(expected.size() - ERROR_HINT.size());
      expected += NO_LAYOUT_FITS;
    }
    EXPECT_EQ(run.out, BANNER + "Trying to Open: in.ltb as a model \nSuccess... Continuing\n" + expected);
  }
}

TEST(Driver, FileCutInsideTheHeaderStopsAtTheEndOfFile) {
  TempDir dir;
  std::vector<std::uint8_t> bytes = buildLtb(headerOnly(), P_ROE);
  // The cuts run from an empty file to one that lacks only its last 5 bytes, with three points in
  // between.
  for (std::size_t cut : {std::size_t{0}, std::size_t{21}, std::size_t{40}, std::size_t{87}, bytes.size() - 5}) {
    std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    writeFile(dir.file("cut.ltb"), part);
    // The layout is named on the command line, so the expected stop ends with the general hint and
    // not with the pointer to -info.
    RunResult r = runBinary({dir.file("cut.ltb"), "-carms", "-view"});
    SCOPED_TRACE(cut);
    EXPECT_EQ(r.status, 3);
    // An empty file is reported by name, without the error banner; the longer cuts get the
    // reader's end-of-file stop. Both end with status 3.
    EXPECT_EQ(r.out, BANNER + "Trying to Open: " + dir.file("cut.ltb") + " as a Combat Arms view model \n" +
                         "Success... Continuing\n" +
                         (cut == 0 ? dir.file("cut.ltb") + " is empty\n" : stopText(END_OF_FILE_MESSAGE)));
    EXPECT_FALSE(fileExists(dir.file("cut.lta")));
  }
}

// Files that are no model say so, whatever the layout asked for.
TEST(Driver, EmptyAndTextFilesNameTheCause) {
  struct Case {
    std::string what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"empty", "", "f.ltb is empty\n"},
      {"text", "This is a readme.\r\n\tNot a model at all, though long enough to be one's header? No.\n",
       "f.ltb is not an LTB model\n"},
      {"short text", "hi", "f.ltb is not an LTB model\n"},
  };
  // No option, a named layout, -auto and -info; each must give the same message. The last entry is
  // addressed by its index below, because -info prints one more newline after the message, so the
  // order here matters.
  const std::vector<std::string> ways[] = {{}, {"-carms", "-view"}, {"-auto"}, {"-info"}};
  for (const Case& c : cases) {
    for (const std::vector<std::string>& options : ways) {
      SCOPED_TRACE(c.what + (options.empty() ? "" : " " + options[0]));
      // Each combination has a folder of its own, so the listing at the end of the loop shows that
      // this very run wrote nothing.
      TempDir dir;
      writeFile(dir.file("f.ltb"), std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));
      std::vector<std::string> args = {"f.ltb"};
      args.insert(args.end(), options.begin(), options.end());
      RunResult r = runBinary(args, "", dir.path());
      EXPECT_EQ(r.status, EXIT_END_OF_FILE);
      EXPECT_TRUE(r.out.ends_with(c.message + (options == ways[3] ? "\n" : ""))) << r.out;
      // The cause is told as a plain line; the error banner belongs to stops of the reader.
      EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
      EXPECT_EQ(dir.list(), std::vector<std::string>{"f.ltb"});
    }
  }
  // A binary file that no layout reads keeps the reader's stop.
  TempDir dir;
  writeFile(dir.file("z.ltb"), std::vector<std::uint8_t>(30, 7));
  // Thirty bytes of value 7 are neither empty nor text. The exact status is left open; it must be
  // a failure that shows the error banner.
  RunResult zeros = runBinary({"z.ltb"}, "", dir.path());
  EXPECT_NE(zeros.status, 0);
  EXPECT_NE(zeros.out.find("ERROR"), std::string::npos) << zeros.out;
}

TEST(Driver, HeaderOnlyFileNeedsTheNextSection) {
  // Without switches the reader goes on into the missing weight-set count.
  TempDir dir;
  writeFile(dir.file("h.ltb"), buildLtb(headerOnly(), P_ROE));
  RunResult r = runBinary({dir.file("h.ltb")});
  EXPECT_EQ(r.status, 3);
  // This line shows that the header was read to its end and that the stop came in the section
  // after it.
  EXPECT_NE(r.out.find("Reading in Bones: ...\n"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with(noLayoutText(END_OF_FILE_MESSAGE))) << r.out;
}

TEST(Driver, HeaderOnlyFileWithoutBonesConverts) {
  TempDir dir;
  writeFile(dir.file("h.ltb"), buildLtb(headerOnly(), P_ROE));
  // -no_bones ends the reading after the header, so the missing sections are never asked for and
  // the same file that stops in the test above converts.
  RunResult r = runBinary({dir.file("h.ltb"), "-no_bones"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The one bone and one animation in the summary are the header's counts; neither record was
  // read.
  EXPECT_EQ(r.out, BANNER + "Trying to Open: " + dir.file("h.ltb") + " as a model \nSuccess... Continuing\n" +
                       summary(0, 1, 1, 0, 0, 0) + "Saving to LTA... \nSaving...Bones...Done \n" +
                       "Saving...No Animation:       Bone 1 of 1\n" + " =============================== \n" +
                       "Finished Decompiling:   " + dir.file("h.lta") + " \n \n");
  // No bone was read, so the matrix of the bone the header counts is written as zeros, in four
  // equal rows.
  const std::string matrixRow = "\t\t\t\t\t\t\t(0.000000 0.000000 0.000000 0.000000 )\n";
  // The whole document, spaces and tabs included. Without bones the writer puts in one fixed
  // animation, " baseAnim " with dims 10 10 10 and an interp-time of 200, and the bone appears
  // with an empty name. The weight-set block is there but empty.
  const std::string expected =
      "(lt-model-0 \n\t(on-load-cmds \n\t\t(\n\t\t\t(anim-bindings \n\t\t\t\t(\n"
      "\t\t\t\t\t(anim-binding \n\t\t\t\t\t\t(name \" baseAnim \" )\n\t\t\t\t\t\t(dims \n\t\t\t\t\t\t\t( 10 10 10 )\n"
      "\t\t\t\t\t\t)\n\t\t\t\t\t\t(translation \n\t\t\t\t\t\t\t( 0 0 0 )\n\t\t\t\t\t\t)\n"
      "\t\t\t\t\t\t(interp-time 200 )\n\t\t\t\t\t)\n"
      "\t\t\t\t)\n\t\t\t)\n\t\t\t(set-node-flags \n\t\t\t\t(\n"
      "\t\t\t\t\t(\"\" 0 )\n"
      "\t\t\t\t)\n\t\t\t)\n\t\t\t(set-command-string \"cmd\" )\n\t\t\t(lod-groups \n\t\t\t\t(\n"
      "\t\t\t\t)\n\t\t\t)\n\t\t\t(set-global-radius 2.500000 )\n\t\t\t(add-node-obb-list \n\t\t\t\t()\n\t\t\t)\n"
      "(add-childmodels \n\t\t\t(\n\t\t\t)\n\t\t)\n"
      "           (anim-weightsets \n   \t\t\t(\n\t    \t)\n\t    )\n"
      "\t\t)\n\t)\n\t(hierarchy \n\t\t(children \n\t\t\t(\n"
      "\t\t\t\t(transform \"\" \n\t\t\t\t\t(matrix \n\t\t\t\t\t\t(\n" +
      matrixRow + matrixRow + matrixRow + matrixRow +
      "\t\t\t\t\t\t)\n\t\t\t\t\t)\n\t\t\t\t)\n"
      "\t\t\t)\n\t\t)\n\t)\n"
      "\t(tools-info \n\t\t(\n\t\t\t(compile-options \n\t\t\t\t(\n\t\t\t\t\t(compression-type 2 )\n\t\t\t\t)\n"
      "\t\t\t)\n\t\t)\n\t)\n"
      "\t(animset \" baseAnim \" \n\t\t(keyframe \n\t\t\t(keyframe \n\t\t\t\t(times \n\t\t\t\t\t( 0 )\n\t\t\t\t)\n"
      "\t\t\t\t(values \n\t\t\t\t\t(  )\n\t\t\t\t)\n\t\t\t)\n\t\t)\n\t\t(anims \n\t\t\t(\n"
      "\t\t\t\t(anim \n\t\t\t\t\t(parent \" Scene Root \" )\n\t\t\t\t\t(frames \n\t\t\t\t\t\t(posquat \n\t\t\t\t\t\t\t(\n"
      "\t\t\t\t\t\t\t\t(\t( 0 0 0)\n\t\t\t\t\t\t\t\t\t( 0 0 0 0 )\n\t\t\t\t\t\t\t\t)\n"
      "\t\t\t\t\t\t\t)\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n\t\t\t\t)\n"
      "\t\t\t)\n\t\t)\n\t)\n"
      ")\n";
  EXPECT_EQ(readTextFile(dir.file("h.lta")), expected);
}

TEST(Driver, DocumentFrameOfAModelWhoseLaterSectionsWereNotRead) {
  // Bones are read, then -no_wsets ends the reading: the animations keep their
  // header-sized default records and there is no weight-set block.
  TempDir dir;
  TModel m = headerOnly();
  m.animationCount = 2;
  m.bones = {bone("Root", 0)};
  // The file ends where the bones end. Reading one section further would run into the end of the
  // file, so the success below also shows that -no_wsets stops the reader in time.
  m.endAfter = EndAfter::Bones;
  writeFile(dir.file("f.ltb"), buildLtb(m, P_TRON));
  RunResult r = runBinary({dir.file("f.ltb"), "-tron", "-no_wsets"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The bones are announced this time because they are read. The writer prints one progress line
  // for each animation and bone, here 2 times 1.
  EXPECT_EQ(r.out, BANNER + "Trying to Open: " + dir.file("f.ltb") + " as a Tron 2.0 model \nSuccess... Continuing\n" +
                       "=============================\nReading in Bones: ...\n" + summary(0, 1, 2, 0, 0, 0) +
                       "Saving to LTA... \nSaving...Bones...Done \n" +
                       "Saving...Animation: 1 of 2      Bone 1 of 1\nSaving...Animation: 2 of 2      Bone 1 of 1\n" +
                       " =============================== \nFinished Decompiling:   " + dir.file("f.lta") + " \n \n");
  // The default record of an animation that was never read: empty name, zero dims and translation
  // with six decimals, interp-time 0. It differs from the " baseAnim " binding that -no_bones
  // leads to.
  const std::string binding =
      "\t\t\t\t\t(anim-binding \n\t\t\t\t\t\t(name \"\" )\n\t\t\t\t\t\t(dims \n"
      "\t\t\t\t\t\t\t(0.000000 0.000000 0.000000 )\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(translation \n"
      "\t\t\t\t\t\t\t(0.000000 0.000000 0.000000 )\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(interp-time 0 )\n\t\t\t\t\t)\n";
  // An animation without keyframes still has its frame, with empty times and values, and one anim
  // node that takes the bone's name as parent.
  const std::string animset =
      "\t(animset \"\" \n\t\t(keyframe \n\t\t\t(keyframe \n\t\t\t\t(times \n\t\t\t\t\t()\n\t\t\t\t)\n"
      "\t\t\t\t(values \n\t\t\t\t\t()\n\t\t\t\t)\n\t\t\t)\n\t\t)\n\t\t(anims \n\t\t\t(\n"
      "\t\t\t\t(anim \n\t\t\t\t\t(parent \"Root\" )\n\t\t\t\t\t(frames \n\t\t\t\t\t\t(posquat \n\t\t\t\t\t\t\t(\n"
      "\t\t\t\t\t\t\t)\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n\t\t\t\t)\n"
      "\t\t\t)\n\t\t)\n\t)\n";
  // Binding and animset each appear twice, once per animation in the header. The bone's matrix is
  // the identity from the file, and after the child models the on-load commands close at once,
  // without a weight-set block.
  const std::string expected =
      "(lt-model-0 \n\t(on-load-cmds \n\t\t(\n\t\t\t(anim-bindings \n\t\t\t\t(\n" + binding + binding +
      "\t\t\t\t)\n\t\t\t)\n\t\t\t(set-node-flags \n\t\t\t\t(\n"
      "\t\t\t\t\t(\"Root\" 0 )\n"
      "\t\t\t\t)\n\t\t\t)\n\t\t\t(set-command-string \"cmd\" )\n\t\t\t(lod-groups \n\t\t\t\t(\n"
      "\t\t\t\t)\n\t\t\t)\n\t\t\t(set-global-radius 2.500000 )\n\t\t\t(add-node-obb-list \n\t\t\t\t()\n\t\t\t)\n"
      "(add-childmodels \n\t\t\t(\n\t\t\t)\n\t\t)\n"
      "\t\t)\n\t)\n\t(hierarchy \n\t\t(children \n\t\t\t(\n"
      "\t\t\t\t(transform \"Root\" \n\t\t\t\t\t(matrix \n\t\t\t\t\t\t(\n"
      "\t\t\t\t\t\t\t(1.000000 0.000000 0.000000 0.000000 )\n\t\t\t\t\t\t\t(0.000000 1.000000 0.000000 0.000000 )\n"
      "\t\t\t\t\t\t\t(0.000000 0.000000 1.000000 0.000000 )\n\t\t\t\t\t\t\t(0.000000 0.000000 0.000000 1.000000 )\n"
      "\t\t\t\t\t\t)\n\t\t\t\t\t)\n\t\t\t\t)\n"
      "\t\t\t)\n\t\t)\n\t)\n"
      "\t(tools-info \n\t\t(\n\t\t\t(compile-options \n\t\t\t\t(\n\t\t\t\t\t(compression-type 2 )\n\t\t\t\t)\n"
      "\t\t\t)\n\t\t)\n\t)\n" +
      animset + animset + ")\n";
  EXPECT_EQ(readTextFile(dir.file("f.lta")), expected);
}

TEST(Driver, GameDetectionFromTheVersionNumber) {
  // Two known versions lead to a game of their own; 24 and the unset 0 lead to the same one.
  struct Case {
    std::uint16_t version;
    std::string game;  // what a -view run detects, seen in the view-bone count
  } cases[] = {{23, "tron"}, {25, "carms"}, {24, "roe"}, {0, "roe"}};
  for (const Case& c : cases) {
    TempDir dir;
    TModel m = headerOnly();
    m.version = c.version;
    // Two bones instead of the usual one, so that the count checked below is this test's own
    // value.
    m.boneCount = 2;
    // The file is laid out in the same way for every row, so the version number is the one thing
    // that differs.
    writeFile(dir.file("v.ltb"), buildLtb(m, P_ROE));
    // The name line never names a detected game.
    RunResult r = runBinary({dir.file("v.ltb"), "-view", "-no_bones"});
    SCOPED_TRACE(c.version);
    EXPECT_NE(r.out.find(" as a view model \n"), std::string::npos);
    // Ten spaces: six from the summary's label and four from padding 2 to five columns.
    EXPECT_NE(r.out.find("Bones:          2\n"), std::string::npos);
  }
}

TEST(Driver, OutputThatCannotBeWrittenSaysWhy) {
  // Root may write into a folder without write permission, so the test means nothing unless the
  // binary can run as another user.
  if (std::string why = unprivilegedSkipReason(false); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  writeFile(dir.file("h.ltb"), buildLtb(headerOnly(), P_ROE));
  openUp(dir.path());
  // Mode 0555 lets everyone list and enter the folder but not create a file in it, so the input
  // still opens and only the output fails.
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  RunResult r = runUnprivileged({}, {dir.file("h.ltb"), "-no_bones"});
  // Write permission comes back before the checks, so the folder doesn't stay locked whatever they
  // find.
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(r.status, 4);
  EXPECT_TRUE(r.out.ends_with(std::string(ERROR_BANNER) + "Could not write the LTA file: " + dir.file("h.lta") +
                              ": Permission denied\n"))
      << r.out;
  // Neither an empty output nor a temporary file may be left behind.
  EXPECT_EQ(dir.list(), std::vector<std::string>{"h.ltb"});
}

TEST(Driver, OutputPathRules) {
  TempDir dir;
  // The same valid model is stored under three names, so the name alone decides what happens in
  // each run.
  std::vector<std::uint8_t> bytes = buildLtb(headerOnly(), P_ROE);
  // An input ending in "lta" would be its own output.
  writeFile(dir.file("m.lta"), bytes);
  RunResult same = runBinary({dir.file("m.lta"), "-no_bones"});
  EXPECT_EQ(same.status, 4);
  EXPECT_TRUE(same.out.ends_with(std::string(ERROR_BANNER) + "Output would overwrite the input file: " +
                                 dir.file("m.lta") + "\n"));
  // The refusal has to come before the file is opened for writing, or the input would be lost.
  EXPECT_EQ(readFile(dir.file("m.lta")), std::string(bytes.begin(), bytes.end()));

  // Upper-case extension and a short path.
  writeFile(dir.file("GUN.LTB"), bytes);
  // The name keeps its letter case and only the extension is replaced: GUN.LTB becomes GUN.lta.
  EXPECT_EQ(runBinary({"GUN.LTB", "-no_bones"}, "", dir.path()).status, 0);
  EXPECT_TRUE(fileExists(dir.file("GUN.lta")));
  writeFile(dir.file("ab"), bytes);
  // A name of two characters has no extension to replace, so ".lta" is added to it.
  RunResult shortPath = runBinary({"ab", "-no_bones"}, "", dir.path());
  EXPECT_EQ(shortPath.status, 0);
  EXPECT_NE(shortPath.out.find("Finished Decompiling:   ab.lta \n \n"), std::string::npos);
  EXPECT_TRUE(fileExists(dir.file("ab.lta")));
}

TEST(Driver, FailureDuringWritingLeavesTheOldOutputUntouched) {
  // No bones: the hierarchy cannot take bone 0, which ends the run with exit 2
  // after the writer began.
  TempDir dir;
  TModel m = headerOnly();
  // A count of 0 is accepted by the reader and fails only once the writer asks for bone 0, which
  // brings the error into the middle of the writing.
  m.boneCount = 0;
  writeFile(dir.file("n.ltb"), buildLtb(m, P_ROE));
  // Stands for the result of an earlier run. Had the writer opened this file directly, its three
  // bytes would be gone by the time the failure comes.
  writeFile(dir.file("n.lta"), {'o', 'l', 'd'});
  RunResult r = runBinary({dir.file("n.ltb"), "-no_bones"});
  EXPECT_EQ(r.status, 2);
  // "Saving...Bones..." without the "Done" after it shows that the writer had begun when the run
  // stopped.
  EXPECT_TRUE(r.out.ends_with("Saving...Bones..." + noLayoutText(INVALID_NUMBER_MESSAGE))) << r.out;
  EXPECT_EQ(readFile(dir.file("n.lta")), "old");
  // No half-written file under another name remains either.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"n.lta", "n.ltb"}));
}

TEST(Driver, ClosedConsolePipeDoesNotStopTheConversion) {
  TempDir dir;
  writeFile(dir.file("h.ltb"), buildLtb(headerOnly(), P_ROE));
  std::string program;
  // Each part of the command gets its own double quotes so that spaces in a path survive. The
  // whole is wrapped in single quotes for bash -c, so no part may contain a single quote.
  for (const std::string& part : programCommand()) program += "\"" + part + "\" ";
  // head leaves after one byte, so later console output of the converter meets a closed pipe.
  // PIPESTATUS hands on the converter's status instead of head's; it is a bash feature, hence bash
  // -c and not the plain shell of std::system.
  std::string command = "bash -c '" + program + "\"" + dir.file("h.ltb") +
                        "\" -no_bones | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}'";
  int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status));
  // A converter killed by the broken pipe signal, number 13, would show up as 128 + 13 = 141.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The status alone could hide a run that ended early, so the finished document must be there
  // too.
  EXPECT_TRUE(fileExists(dir.file("h.lta")));
}

}  // namespace
}  // namespace korvex::test
