// -auto (layout found by trial reading) and folder mode, end to end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "model/stop.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"
#include "support/unprivileged.h"

namespace korvex::test {
namespace {

struct Layout {
  std::uint16_t profile;
  std::vector<std::string> options;
  std::string name;
};

const Layout LAYOUTS[] = {
    {P_ROE, {"-roe"}, "Rubies of Eventide model"},
    {P_ROE | P_VIEW, {"-roe", "-view"}, "Rubies of Eventide view model"},
    {P_TRON, {"-tron"}, "Tron 2.0 model"},
    {P_TRON | P_VIEW, {"-tron", "-view"}, "Tron 2.0 view model"},
    {P_CARMS, {"-carms"}, "Combat Arms model"},
    {P_CARMS | P_VIEW, {"-carms", "-view"}, "Combat Arms view model"},
};

std::vector<std::uint8_t> modelFor(std::uint16_t profile) { return exampleFileFor(profile); }

// The lines of a run's text in folder from, with from's path named as to's,
// to compare it with the text of the same run in to.
std::vector<std::string> linesNaming(const std::string& text, const TempDir& from, const TempDir& to) {
  std::vector<std::string> all = lines(text);
  for (std::string& line : all) {
    const std::size_t at = line.find(from.path());
    if (at != std::string::npos) line.replace(at, from.path().size(), to.path());
  }
  return all;
}

TEST(AutoLayout, ChoosesTheLayoutOfEachFileAndRunsAsTheExplicitOptions) {
  for (const Layout& layout : LAYOUTS) {
    SCOPED_TRACE(layout.name);
    TempDir a, b;
    writeFile(a.file("m.ltb"), modelFor(layout.profile));
    writeFile(b.file("m.ltb"), modelFor(layout.profile));
    std::vector<std::string> explicitArgs = {b.file("m.ltb")};
    explicitArgs.insert(explicitArgs.end(), layout.options.begin(), layout.options.end());
    RunResult given = runBinary(explicitArgs);
    RunResult found = runBinary({a.file("m.ltb"), "-auto", "-tron"});
    ASSERT_EQ(given.status, 0) << given.out;
    ASSERT_EQ(found.status, 0) << found.out;
    EXPECT_EQ(readTextFile(a.file("m.lta")), readTextFile(b.file("m.lta")));

    // Combat Arms reads the same bytes with and without -view (only the unread
    // extra bone differs), so the first of the two is taken; the documents
    // are the same.
    std::string expectedName = layout.profile == (P_CARMS | P_VIEW) ? "Combat Arms model" : layout.name;
    std::vector<std::string> g = linesNaming(given.out, b, a), f = lines(found.out);
    ASSERT_GE(f.size(), 3u);
    EXPECT_EQ(f[1], "Layout: " + expectedName);
    f.erase(f.begin() + 1);
    if (expectedName == layout.name) {
      EXPECT_EQ(f, g);
    }
  }
}

// The run goes on with the model that the winning trial read only when it
// reads the same; with dumps or sections switched off it reads again. Either
// way the console text, the LTA file and the dumps are the explicit run's.
TEST(AutoLayout, RunsAsTheExplicitOptionsWithSectionSwitchesAndDumps) {
  const std::vector<std::string> extras[] = {{}, {"-debug"}, {"-no_anims"}, {"-no_child", "-debug"}, {"-no_lods"}};
  for (const std::vector<std::string>& extra : extras) {
    std::string words;
    for (const std::string& w : extra) words += w + " ";
    SCOPED_TRACE(words);
    TempDir a, b;
    writeFile(a.file("m.ltb"), modelFor(P_TRON | P_VIEW));
    writeFile(b.file("m.ltb"), modelFor(P_TRON | P_VIEW));
    std::vector<std::string> explicitArgs = {b.file("m.ltb"), "-tron", "-view"};
    std::vector<std::string> autoArgs = {a.file("m.ltb"), "-auto"};
    explicitArgs.insert(explicitArgs.end(), extra.begin(), extra.end());
    autoArgs.insert(autoArgs.end(), extra.begin(), extra.end());
    RunResult given = runBinary(explicitArgs);
    RunResult found = runBinary(autoArgs);
    ASSERT_EQ(given.status, 0) << given.out;
    ASSERT_EQ(found.status, 0) << found.out;
    std::vector<std::string> g = linesNaming(given.out, b, a), f = lines(found.out);
    ASSERT_GE(f.size(), 2u);
    EXPECT_EQ(f[1], "Layout: Tron 2.0 view model");
    f.erase(f.begin() + 1);
    EXPECT_EQ(f, g);
    ASSERT_EQ(a.list(), b.list());
    for (const std::string& name : a.list()) {
      if (name == "m.ltb") continue;
      EXPECT_EQ(readTextFile(a.file(name)), readTextFile(b.file(name))) << name;
    }
  }
}

// The trial's console text is kept for the run only up to a bound: 48
// two-LOD meshes that take one 65,535-byte name print over 5 MB while read. Past the bound
// the run reads the file again; its text and its LTA file are still the
// explicit run's.
TEST(AutoLayout, AReadingTooLongToKeepIsReadAgain) {
  TModel m;
  m.bones = {bone("root", 0)};
  m.meshes.resize(48);
  m.meshes[0].name = std::string(65535, 'm');
  for (TMesh& mesh : m.meshes) mesh.lods = {simpleLod(1, 3, 1), simpleLod(1, 3, 1)};
  TempDir a, b;
  writeFile(a.file("m.ltb"), buildLtb(m, P_ROE));
  writeFile(b.file("m.ltb"), buildLtb(m, P_ROE));
  RunResult found = runBinary({a.file("m.ltb"), "-auto"});
  RunResult given = runBinary({b.file("m.ltb"), "-roe"});
  ASSERT_EQ(found.status, 0) << found.out.substr(0, 2000);
  ASSERT_EQ(given.status, 0) << given.out.substr(0, 2000);
  ASSERT_GT(given.out.size(), std::size_t{5} << 20);
  EXPECT_EQ(readTextFile(a.file("m.lta")), readTextFile(b.file("m.lta")));
  std::vector<std::string> f = lines(found.out), g = linesNaming(given.out, b, a);
  ASSERT_GE(f.size(), 2u);
  EXPECT_EQ(f[1], "Layout: Rubies of Eventide model");
  f.erase(f.begin() + 1);
  EXPECT_TRUE(f == g);  // megabytes of lines: no listing of them on a failure
}

TEST(AutoLayout, NoLayoutFits) {
  TempDir dir;
  writeFile(dir.file("junk.ltb"), std::vector<std::uint8_t>(30, 7));
  RunResult r = runBinary({dir.file("junk.ltb"), "-auto"});
  EXPECT_EQ(r.status, 3);
  const std::string eof = ": Program has reached the end of file unexpectantly!\n";
  EXPECT_TRUE(r.out.ends_with("\n===============================\n ERROR: \n===============================\n"
                              "No layout fits this model:\n"
                              "  -roe" + eof + "  -roe -view" + eof + "  -tron" + eof + "  -tron -view" + eof +
                              "  -carms" + eof + "  -carms -view" + eof +
                              "\n\tThis was because this model does not match any of the mesh types.\n"
                              "\tTry using again adding or removing the -view option.\n\n"
                              "\tIf all combinations have been tried, then is model is NOT supported!!\n\n"))
      << r.out;
  EXPECT_FALSE(fileExists(dir.file("junk.lta")));
}

// A Combat Arms model of one mesh "Gun" with one LOD of this mesh type.
TModel combatArmsGun(std::uint32_t meshType) {
  TModel m;
  m.version = 25;
  TMesh mesh;
  mesh.name = "Gun";
  mesh.distances = {0.0f};
  mesh.lods = {simpleLod(meshType, 3, 1)};
  m.meshes = {mesh};
  return m;
}

// A Combat Arms model whose header names no bones, with one mesh: every
// layout reads it to the last byte, but only the view layouts give the
// hierarchy its root (the extra view-model bone).
std::vector<std::uint8_t> bonelessModel(bool withAnimation) {
  TModel m = combatArmsGun(1);
  if (withAnimation) {
    TAnimation fire;
    fire.name = "Fire";
    fire.keyframes = {{0, ""}, {100, "shot"}};
    m.animations = {fire};
  }
  return buildLtb(m, P_CARMS | P_VIEW);
}

TEST(AutoLayout, TakesOnlyALayoutUnderWhichTheModelAlsoWrites) {
  for (bool withAnimation : {false, true}) {
    SCOPED_TRACE(withAnimation ? "with an animation" : "without animations");
    TempDir a, b;
    writeFile(a.file("v.ltb"), bonelessModel(withAnimation));
    writeFile(b.file("v.ltb"), bonelessModel(withAnimation));
    RunResult given = runBinary({b.file("v.ltb"), "-carms", "-view"});
    RunResult found = runBinary({a.file("v.ltb"), "-auto"});
    ASSERT_EQ(given.status, 0) << given.out;
    ASSERT_EQ(found.status, 0) << found.out;
    std::vector<std::string> f = lines(found.out);
    ASSERT_GE(f.size(), 2u);
    EXPECT_EQ(f[1], "Layout: Combat Arms view model");
    EXPECT_EQ(readTextFile(a.file("v.lta")), readTextFile(b.file("v.lta")));
  }
}

// A Combat Arms model whose root bone claims more children than the file
// has bones. Its mesh type carries no post data, so every layout reads the
// same bytes to the last one; the hierarchy runs out of bones under each.
std::vector<std::uint8_t> rootWithChildren(std::uint32_t children) {
  TModel m = combatArmsGun(0);
  m.bones = {bone("Root", children)};
  return buildLtb(m, P_CARMS);
}

TEST(AutoLayout, NoLayoutWritesListsEachWriteStop) {
  TempDir dir;
  writeFile(dir.file("tree.ltb"), rootWithChildren(2));
  RunResult r = runBinary({dir.file("tree.ltb"), "-auto"});
  EXPECT_EQ(r.status, 2) << r.out;
  const std::string stop = ": Invaild number found!\n";
  EXPECT_NE(r.out.find("No layout fits this model:\n  -carms" + stop + "  -carms -view" + stop + "  -roe" + stop +
                       "  -roe -view" + stop + "  -tron" + stop + "  -tron -view" + stop + "\n\tThis was because"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Saving to LTA"), std::string::npos) << r.out;
  EXPECT_FALSE(fileExists(dir.file("tree.lta")));

  // One child: the extra bone of the view layouts is that child.
  writeFile(dir.file("tree.ltb"), rootWithChildren(1));
  RunResult view = runBinary({dir.file("tree.ltb"), "-auto"});
  EXPECT_EQ(view.status, 0) << view.out;
  EXPECT_NE(view.out.find("Layout: Combat Arms view model\n"), std::string::npos) << view.out;
}

TEST(Batch, ConvertsAFolderAndReportsEachFile) {
  TempDir dir, single;
  std::filesystem::create_directories(dir.file("sub/deeper"));
  writeFile(dir.file("a.ltb"), modelFor(P_ROE));
  writeFile(dir.file("sub/B.LTB"), modelFor(P_CARMS));
  writeFile(dir.file("sub/deeper/broken.ltb"), std::vector<std::uint8_t>(50, 1));
  writeFile(dir.file("notes.txt"), {'x'});

  RunResult r = runBinary({dir.path(), "-auto", "-jobs", "3"});
  EXPECT_EQ(r.status, 5) << r.out;
  std::vector<std::string> got = lines(r.out);
  ASSERT_EQ(got.size(), 7u) << r.out;
  EXPECT_EQ(got.front(), "korvex - LTB to LTA model converter");
  EXPECT_TRUE(r.out.ends_with(shownPath("Converted: 2, Failed: 1\nFailed:\nsub/deeper/broken.ltb\n"))) << r.out;
  std::vector<std::string> results(got.begin() + 1, got.end() - 3);
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<std::string>{
                         shownPath("FAILED sub/deeper/broken.ltb: No layout fits this model (every layout was tried)"),
                         "OK    a.ltb -> a.lta (Rubies of Eventide model)",
                         shownPath("OK    sub/B.LTB -> sub/B.lta (Combat Arms model)"),
                     }));
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);

  // Each LTA is the single-file run's.
  writeFile(single.file("B.LTB"), modelFor(P_CARMS));
  ASSERT_EQ(runBinary({single.file("B.LTB"), "-carms"}).status, 0);
  EXPECT_EQ(readTextFile(dir.file("sub/B.lta")), readTextFile(single.file("B.lta")));
}

TEST(Batch, DebugKeepsEachConsoleAndFolderWithoutModelsIsAnError) {
  TempDir dir;
  writeFile(dir.file("a.ltb"), modelFor(P_TRON));
  RunResult r = runBinary({dir.path(), "-tron", "-debug", "-jobs", "1"});
  EXPECT_EQ(r.status, 0) << r.out;
  std::string console = readTextFile(dir.file("a.ltb_Console.txt"));
  EXPECT_TRUE(console.starts_with("Trying to Open: " + dir.shownFile("a.ltb") + " as a Tron 2.0 model \n")) << console;
  EXPECT_NE(console.find("Finished Decompiling:   " + dir.shownFile("a.lta")), std::string::npos);

  TempDir empty;
  writeFile(empty.file("x.txt"), {'x'});
  RunResult none = runBinary({empty.path()});
  EXPECT_EQ(none.status, 1);
}

// A model that differs from the example in its command string, so that the
// LTA file shows which of two inputs wrote it.
std::vector<std::uint8_t> markedModel(const std::string& mark) {
  TModel m = exampleModel();
  m.commandString = mark;
  return buildLtb(m, EXAMPLE_PROFILE);
}

TEST(Batch, OnlyTheFirstOfModelsWritingOneLtaFileConverts) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("sub"));
  writeFile(dir.file("collide.ltb"), markedModel("lower"));
  writeFile(dir.file("collide.LTB"), markedModel("upper"));
  writeFile(dir.file("sub/collide.ltb"), markedModel("sub"));
  // Names that differ in letter case before the extension are one file on Windows.
  writeFile(dir.file("sub/Gun.ltb"), markedModel("Gun"));
  writeFile(dir.file("sub/gun.ltb"), markedModel("gun"));
  RunResult r = runBinary({dir.path(), "-jobs", "3"});
  EXPECT_EQ(r.status, 5) << r.out;
  std::vector<std::string> expected = {
      "FAILED collide.ltb: collide.LTB already writes collide.lta",
      "OK    collide.LTB -> collide.lta",
      shownPath("OK    sub/Gun.ltb -> sub/Gun.lta"),
      shownPath("OK    sub/collide.ltb -> sub/collide.lta"),
  };
  if (underWine()) {
    expected.insert(expected.begin(), shownPath("FAILED sub/gun.ltb: sub/Gun.ltb already writes sub/Gun.lta"));
  } else {
    expected.push_back("OK    sub/gun.ltb -> sub/gun.lta");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(resultLines(r), expected) << r.out;
  EXPECT_TRUE(r.out.ends_with(underWine() ? shownPath("Converted: 3, Failed: 2\nFailed:\ncollide.ltb\nsub/gun.ltb\n")
                                          : "Converted: 4, Failed: 1\nFailed:\ncollide.ltb\n"))
      << r.out;
  EXPECT_NE(readTextFile(dir.file("collide.lta")).find("(set-command-string \"upper\" )"), std::string::npos);
}

// An input named twice, in any spelling, or below two folders given (one
// inside the other) converts once, as the first input names it, and fails
// nothing; a link and the model it leads to are two inputs, as are two hard
// links of one file.
TEST(Batch, AnInputGivenTwiceConvertsOnce) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;    // the result lines
    std::vector<std::string> written;  // the LTA files, below the run's folder
  };
  const Case cases[] = {
      {{"f/m.ltb", "f/m.ltb"}, {"OK    f/m.ltb -> f/m.lta"}, {"f/m.lta"}},
      {{"f/m.ltb", "f/./m.ltb", "f/sub/../m.ltb"}, {"OK    f/m.ltb -> f/m.lta"}, {"f/m.lta"}},
      {{"f/m.ltb", "f"},
       {"OK    f/m.ltb -> f/m.lta", shownPath("OK    f/sub/n.ltb -> f/sub/n.lta")},
       {"f/m.lta", "f/sub/n.lta"}},
      // The first input's place below -out: n.lta at the top, not below sub.
      {{"f/sub", "f", "-out", "o"},
       {shownPath("OK    f/m.ltb -> o/m.lta"), "OK    f/sub" + shownPath("/n.ltb -> o/n.lta")},
       {"o/m.lta", "o/n.lta"}},
      {{"f", "f/sub", "-out", "o"},
       {shownPath("OK    f/m.ltb -> o/m.lta"), shownPath("OK    f/sub/n.ltb -> o/sub/n.lta")},
       {"o/m.lta", "o/sub/n.lta"}},
      // Through a link to the folder: one entry.
      {{"f/m.ltb", "linked/m.ltb"}, {"OK    f/m.ltb -> f/m.lta"}, {"f/m.lta"}},
      {{"g/m.ltb", "g/link.ltb", "g/hard.ltb"},
       {"OK    g/hard.ltb -> g/hard.lta", "OK    g/link.ltb -> g/link.lta", "OK    g/m.ltb -> g/m.lta"},
       {"g/hard.lta", "g/link.lta", "g/m.lta"}},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    TempDir dir;
    std::filesystem::create_directories(dir.file("f/sub"));
    std::filesystem::create_directories(dir.file("g"));
    writeFile(dir.file("f/m.ltb"), modelFor(P_ROE));
    writeFile(dir.file("f/sub/n.ltb"), modelFor(P_ROE));
    std::filesystem::create_symlink("f", dir.file("linked"));
    writeFile(dir.file("g/m.ltb"), modelFor(P_ROE));
    std::filesystem::create_symlink("m.ltb", dir.file("g/link.ltb"));
    std::filesystem::create_hard_link(dir.file("g/m.ltb"), dir.file("g/hard.ltb"));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-jobs", "2", "-report", "r.json"});
    RunResult r = runBinary(args, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<std::string> expected = c.lines;
    std::sort(expected.begin(), expected.end());  // "\\" sorts after "/"
    EXPECT_EQ(resultLines(r), expected) << r.out;
    EXPECT_TRUE(r.out.ends_with("Converted: " + std::to_string(c.lines.size()) + ", Failed: 0\n")) << r.out;
    for (const std::string& lta : c.written) EXPECT_TRUE(fileExists(dir.file(lta))) << lta;
    // One record per input converted.
    const std::string report = readFile(dir.file("r.json"));
    std::size_t records = 0;
    for (std::size_t at = report.find("\"input\""); at != std::string::npos; at = report.find("\"input\"", at + 1)) {
      ++records;
    }
    EXPECT_EQ(records, c.lines.size()) << report;
  }
}

TEST(Batch, ModelLinksThatLeadNowhereFail) {
  if (underWine()) {
    GTEST_SKIP() << "Wine leaves Unix links that lead nowhere out of the folder listings korvex.exe sees";
  }
  TempDir dir;
  writeFile(dir.file("a.ltb"), modelFor(P_ROE));
  std::filesystem::create_symlink("a.ltb", dir.file("link.ltb"));
  std::filesystem::create_symlink("missing.ltb", dir.file("gone.ltb"));
  std::filesystem::create_symlink("loop.ltb", dir.file("loop.ltb"));
  std::filesystem::create_symlink("missing", dir.file("notes"));  // not a model: not looked at
  RunResult r = runBinary({dir.path(), "-jobs", "2"});
  EXPECT_EQ(r.status, 5) << r.out;
  EXPECT_EQ(resultLines(r), (std::vector<std::string>{
                                "FAILED gone.ltb: No such file or directory",
                                "FAILED loop.ltb: Too many levels of symbolic links",
                                "OK    a.ltb -> a.lta",
                                "OK    link.ltb -> link.lta",
                            }))
      << r.out;
  EXPECT_TRUE(r.out.ends_with("Converted: 2, Failed: 2\nFailed:\ngone.ltb\nloop.ltb\n")) << r.out;
}

TEST(Batch, WhatCannotBeReadFailsWithTheSystemsReason) {
  if (std::string why = unprivilegedSkipReason(false); !why.empty()) GTEST_SKIP() << why;
  namespace fs = std::filesystem;
  TempDir dir;
  fs::create_directories(dir.file("top/locked"));
  writeFile(dir.file("top/a.ltb"), modelFor(P_ROE));
  writeFile(dir.file("top/secret.ltb"), modelFor(P_ROE));
  writeFile(dir.file("top/locked/hidden.ltb"), modelFor(P_ROE));
  openUp(dir.path());
  fs::permissions(dir.file("top/secret.ltb"), fs::perms::none);
  fs::permissions(dir.file("top/locked"), fs::perms::none);

  RunResult r = runUnprivileged({}, {dir.file("top"), "-jobs", "2"});
  EXPECT_EQ(r.status, 5) << r.out;
  EXPECT_EQ(resultLines(r), (std::vector<std::string>{
                                "FAILED locked: Permission denied",
                                "FAILED secret.ltb: Permission denied",
                                "OK    a.ltb -> a.lta",
                            }))
      << r.out;
  EXPECT_TRUE(r.out.ends_with("Converted: 1, Failed: 2\nFailed:\nlocked\nsecret.ltb\n")) << r.out;

  RunResult top = runUnprivileged({}, {dir.file("top/locked")});
  EXPECT_EQ(top.status, 1);
  EXPECT_EQ(top.out, "korvex - LTB to LTA model converter\nCannot read folder " + dir.file("top/locked") +
                         ": Permission denied\n");
  fs::permissions(dir.file("top/locked"), fs::perms::all);  // so that the folder can be removed
}

// A pipe named among the inputs is no file to convert: it fails at once
// with the reason a single run gives, instead of waiting for a writer.
TEST(Batch, APipeAmongTheInputsFailsWithoutWaiting) {
  if (underWine()) GTEST_SKIP() << "no pipes in the file system under Wine";
  TempDir dir;
  writeFile(dir.file("a.ltb"), modelFor(P_ROE));
  ASSERT_EQ(mkfifo(dir.file("pipe.ltb").c_str(), 0644), 0);
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"-info"}}) {
    std::vector<std::string> args = {"a.ltb", "pipe.ltb", "-jobs", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = runBinary(args, "", dir.path());
    EXPECT_EQ(r.status, 5) << r.out;
    if (extra.empty()) {
      EXPECT_EQ(resultLines(r), (std::vector<std::string>{"FAILED pipe.ltb: Not a regular file", "OK    a.ltb -> a.lta"}))
          << r.out;
    } else {
      EXPECT_NE(r.out.find("File:         pipe.ltb\nNot a regular file\n\n"), std::string::npos) << r.out;
    }
  }
}

// Folders nested below one another, made and removed level by level through
// descriptors: their whole path is too long for one call.
class DeepFolders {
 public:
  DeepFolders(const std::string& top, const std::string& name, std::size_t length) : name_(name) {
    levels_.push_back(open(top.c_str(), O_RDONLY | O_DIRECTORY));
    for (std::size_t l = top.size(); l < length && levels_.back() >= 0; l += name.size() + 1) {
      if (mkdirat(levels_.back(), name.c_str(), 0755) != 0) break;
      levels_.push_back(openat(levels_.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
    }
  }
  ~DeepFolders() {
    unlinkat(levels_.back(), "m.ltb", 0);
    for (std::size_t i = levels_.size() - 1; i > 0; --i) {
      close(levels_[i]);
      unlinkat(levels_[i - 1], name_.c_str(), AT_REMOVEDIR);
    }
    close(levels_[0]);
  }
  // Writes m.ltb in the deepest folder.
  bool writeModel(const std::vector<std::uint8_t>& bytes) const {
    if (levels_.back() < 0) return false;
    int fd = openat(levels_.back(), "m.ltb", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && written;
  }

 private:
  std::string name_;
  std::vector<int> levels_;
};

// A folder nested deeper than a path may be long: the folder whose path the
// system refuses is a FAILED line, not left out of the run unseen.
TEST(Batch, AFolderBeyondThePathLimitFails) {
  if (underWine()) GTEST_SKIP() << "POSIX path limits; Windows paths have limits of their own";
  TempDir dir;
  writeFile(dir.file("a.ltb"), modelFor(P_ROE));
  const std::string name(100, 'd');
  DeepFolders deep(dir.path(), name, 4300);
  ASSERT_TRUE(deep.writeModel(modelFor(P_ROE)));

  RunResult r = runBinary({dir.path(), "-jobs", "2"});
  EXPECT_EQ(r.status, 5) << r.out;
  std::vector<std::string> result = resultLines(r);
  ASSERT_EQ(result.size(), 2u) << r.out;
  EXPECT_TRUE(result[0].starts_with("FAILED " + name + "/")) << result[0];
  EXPECT_TRUE(result[0].ends_with(name + ": File name too long")) << result[0];
  EXPECT_EQ(result[1], "OK    a.ltb -> a.lta");
  EXPECT_NE(r.out.find("Converted: 1, Failed: 1\nFailed:\n" + name + "/"), std::string::npos) << r.out;
}

TEST(Batch, GoesOnWithTheWorkersThatStartUnderAProcessLimit) {
  if (std::string why = unprivilegedSkipReason(true); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  std::vector<std::string> expected;
  for (char c = 'a'; c < 'i'; ++c) {
    std::string name(1, c);
    writeFile(dir.file(name + ".ltb"), modelFor(P_ROE));
    expected.push_back("OK    " + name + ".ltb -> " + name + ".lta");
  }
  openUp(dir.path());
  // Three tasks for the user: korvex and two more threads at most, of eight asked for.
  RunResult r = runUnprivileged({"--nproc=3"}, {dir.path(), "-jobs", "8"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(resultLines(r), expected) << r.out;
  EXPECT_TRUE(r.out.ends_with("Converted: 8, Failed: 0\n")) << r.out;
  EXPECT_EQ(r.err, "");
}

// A folder whose models cannot be written beside them fails them unread,
// with the system's reason once, and lists them after the summary; a model cut inside its
// last value converts, marked incomplete.
TEST(Batch, SaysWhyAFileFailedAndWhichConvertedIncomplete) {
  namespace fs = std::filesystem;
  TempDir dir;
  std::vector<std::uint8_t> cut = modelFor(P_ROE);
  cut.pop_back();
  writeFile(dir.file("a.ltb"), modelFor(P_ROE));
  writeFile(dir.file("cut.ltb"), cut);

  RunResult r = runBinary({dir.path(), "-auto", "-jobs", "2"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(resultLines(r), (std::vector<std::string>{
                                "OK    a.ltb -> a.lta (Rubies of Eventide model)",
                                "OK    cut.ltb -> cut.lta (Rubies of Eventide model) (incomplete)",
                            }))
      << r.out;
  EXPECT_TRUE(r.out.ends_with("Converted: 2, Failed: 0\n")) << r.out;

  if (std::string why = unprivilegedSkipReason(false); !why.empty()) GTEST_SKIP() << why;
  fs::remove(dir.file("a.lta"));
  fs::remove(dir.file("cut.lta"));
  openUp(dir.path());
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  RunResult locked = runUnprivileged({}, {dir.path(), "-jobs", "2"});
  fs::permissions(dir.path(), fs::perms::all);
  EXPECT_EQ(locked.status, 5) << locked.out;
  const std::string cannot = "Cannot write in " + dir.path() + ": Permission denied; -out DIR writes the LTA files elsewhere";
  EXPECT_EQ(resultLines(locked), (std::vector<std::string>{
                                     cannot,
                                     "FAILED a.ltb: cannot write in " + dir.path(),
                                     "FAILED cut.ltb: cannot write in " + dir.path(),
                                 }))
      << locked.out;
  EXPECT_TRUE(locked.out.ends_with("Converted: 0, Failed: 2\n" + cannot + "\nFailed:\na.ltb\ncut.ltb\n")) << locked.out;
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.ltb", "cut.ltb"}));
}

// File names that hold line ends and terminal commands cannot forge a result
// line or an entry of the failed list: every line of the run is one of its
// own, with the names escaped, and the files are written under their names.
TEST(Batch, FileNamesWithLineEndsStayOnTheirLines) {
  if (underWine()) GTEST_SKIP() << "Windows file names hold no line end";
  TempDir dir;
  const std::string good = "a\nOK    forged.ltb";
  const std::string cut = "b\x1b[2K\rOK    z.ltb";
  writeFile(dir.file(good), modelFor(P_ROE));
  std::vector<std::uint8_t> shortFile = modelFor(P_ROE);
  shortFile.resize(1500);
  writeFile(dir.file(cut), shortFile);
  // Both write "c\n.lta": the second in byte order fails, naming the first.
  writeFile(dir.file("c\n.LTB"), markedModel("upper"));
  writeFile(dir.file("c\n.ltb"), markedModel("lower"));

  RunResult r = runBinary({dir.path(), "-jobs", "2"});
  EXPECT_EQ(r.status, 5) << r.out;
  std::vector<std::string> results = resultLines(r);
  ASSERT_EQ(results.size(), 4u) << r.out;
  EXPECT_EQ(results[0], "FAILED b\\x1b[2K\\rOK    z.ltb: Program has reached the end of file unexpectantly! "
                        "(every layout was tried)");
  EXPECT_TRUE(results[1].starts_with("FAILED c\\n.ltb: c\\n.LTB ")) << results[1];
  EXPECT_EQ(results[2], "OK    a\\nOK    forged.ltb -> a\\nOK    forged.lta");
  EXPECT_EQ(results[3], "OK    c\\n.LTB -> c\\n.lta");
  EXPECT_TRUE(r.out.ends_with("Converted: 2, Failed: 2\nFailed:\nb\\x1b[2K\\rOK    z.ltb\nc\\n.ltb\n")) << r.out;
  // Line ends and tabs are the run's own; no other byte below 0x20 and no DEL.
  auto ownBytesOnly = [](const std::string& out) {
    return std::all_of(out.begin(), out.end(), [](unsigned char c) {
      return c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7f);
    });
  };
  EXPECT_TRUE(ownBytesOnly(r.out));
  EXPECT_TRUE(fileExists(dir.file("a\nOK    forged.lta")));
  EXPECT_NE(readTextFile(dir.file("c\n.lta")).find("(set-command-string \"upper\" )"), std::string::npos);

  // -info's blocks name the files escaped too.
  RunResult info = runBinary({dir.path(), "-info", "-jobs", "2"});
  const std::string file = "\nFile:         " + dir.path() + "/";
  EXPECT_NE(info.out.find(file + "a\\nOK    forged.ltb\nSize:"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find(file + "b\\x1b[2K\\rOK    z.ltb\nSize:"), std::string::npos) << info.out;
  EXPECT_TRUE(info.out.ends_with("Read: 3, Failed: 1\nFailed:\nb\\x1b[2K\\rOK    z.ltb\n")) << info.out;
  EXPECT_TRUE(ownBytesOnly(info.out));
}

// Without a game option: the header's layout first; when its reading or its
// writing stops, the other layouts as -auto tries them.

// The example laid out for profile, its header naming the game of version.
std::vector<std::uint8_t> exampleUnderVersion(std::uint16_t profile, std::uint16_t version) {
  std::vector<std::uint8_t> bytes = exampleFileFor(profile);
  bytes[20] = static_cast<std::uint8_t>(version & 0xff);
  bytes[21] = static_cast<std::uint8_t>(version >> 8);
  return bytes;
}

TEST(FindLayout, ConvertsUnderTheFirstLayoutThatFitsWhenTheHeadersDoesNot) {
  struct Case {
    std::string what;
    std::vector<std::uint8_t> file;
    std::vector<std::string> explicitOptions;  // the layout expected, as a run would name it
    std::string name;
  };
  const Case cases[] = {
      {"Combat Arms model, Rubies header", exampleUnderVersion(P_CARMS, versionFor(P_ROE)), {"-carms"},
       "Combat Arms model"},
      {"Tron view model, Tron header", exampleUnderVersion(P_TRON | P_VIEW, versionFor(P_TRON)), {"-tron", "-view"},
       "Tron 2.0 view model"},
      {"Rubies model, Combat Arms header", exampleUnderVersion(P_ROE, versionFor(P_CARMS)), {"-roe"},
       "Rubies of Eventide model"},
      // Read without a stop under the header's layout, but not written: the writer's stop counts too.
      {"boneless model", bonelessModel(true), {"-carms", "-view"}, "Combat Arms view model"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir a, b;
    writeFile(a.file("m.ltb"), c.file);
    writeFile(b.file("m.ltb"), c.file);
    std::vector<std::string> explicitArgs = {"m.ltb"};
    explicitArgs.insert(explicitArgs.end(), c.explicitOptions.begin(), c.explicitOptions.end());
    RunResult given = runBinary(explicitArgs, "", b.path());
    RunResult found = runBinary({"m.ltb"}, "", a.path());
    ASSERT_EQ(given.status, 0) << given.out;
    ASSERT_EQ(found.status, 0) << found.out;
    EXPECT_EQ(readTextFile(a.file("m.lta")), readTextFile(b.file("m.lta")));
    // The header layout's reading, then the Layout line, then the run as
    // if the layout had been named.
    const std::string layoutLine = "Layout: " + c.name + " (" + layoutOptionWords(layoutSelectedBy(c.explicitOptions[0])->game | (c.explicitOptions.size() > 1 ? P_VIEW : 0)) +
                                   "): the header's layout does not fit this model\n";
    const std::size_t at = found.out.find(layoutLine);
    ASSERT_NE(at, std::string::npos) << found.out;
    EXPECT_TRUE(found.out.starts_with("korvex - LTB to LTA model converter\nTrying to Open: m.ltb as a model \n"));
    const std::string rest = given.out.substr(given.out.find("Trying to Open"));
    EXPECT_EQ(found.out.substr(at + layoutLine.size()), rest);
    EXPECT_EQ(found.out.find("-view option"), std::string::npos) << found.out;

    // Naming the header's own game keeps the stop, with its hint.
    const std::uint16_t header = static_cast<std::uint16_t>(c.file[20] | (c.file[21] << 8));
    RunResult named = runBinary({"m.ltb", std::string(layoutOfVersion(header).option)}, "", b.path());
    EXPECT_NE(named.status, 0) << named.out;
    EXPECT_TRUE(named.out.ends_with(std::string(ERROR_HINT))) << named.out;
    EXPECT_EQ(named.out.find("Layout: "), std::string::npos);
  }
}

// With -debug the dumps are those of the layout found, as if it had been
// named: those of the header layout's reading that the layout found does not
// write are gone (the Combat Arms reading of a Rubies model writes a weights
// dump for Gun, which Rubies does not), in a folder run too. When no layout
// fits, the header layout's dumps stay, as if it had been named.
TEST(FindLayout, DumpsAreThoseOfTheLayoutFound) {
  std::vector<std::uint8_t> cut = exampleFileFor(P_ROE);
  cut.resize(cut.size() / 2);
  struct Case {
    std::string what;
    std::vector<std::uint8_t> file;
    std::vector<std::string> named;  // the options of the run whose dumps are expected
  } cases[] = {
      {"Rubies view model, Rubies header", exampleUnderVersion(P_ROE | P_VIEW, versionFor(P_ROE)), {"-roe", "-view"}},
      {"Rubies model, Combat Arms header", exampleUnderVersion(P_ROE, versionFor(P_CARMS)), {"-roe"}},
      {"no layout fits", cut, {"-roe"}},
  };
  // The dumps of a folder, without the console file of a folder run.
  auto dumps = [](const TempDir& dir) {
    std::vector<std::string> names;
    for (const std::string& name : dir.list()) {
      if (name.ends_with(".txt") && !name.ends_with("_Console.txt")) names.push_back(name);
    }
    return names;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir found, folder, given;
    for (const TempDir* d : {&found, &folder, &given}) writeFile(d->file("m.ltb"), c.file);
    std::vector<std::string> named = {"m.ltb", "-debug"};
    named.insert(named.end(), c.named.begin(), c.named.end());
    const int status = runBinary(named, "", given.path()).status;
    EXPECT_EQ(runBinary({"m.ltb", "-debug"}, "", found.path()).status, status);
    runBinary({".", "-debug", "-jobs", "2"}, "", folder.path());
    ASSERT_FALSE(dumps(given).empty());
    ASSERT_EQ(dumps(found), dumps(given));
    EXPECT_EQ(dumps(folder), dumps(given));
    for (const std::string& name : dumps(given)) {
      EXPECT_EQ(readTextFile(found.file(name)), readTextFile(given.file(name))) << name;
      EXPECT_EQ(readTextFile(folder.file(name)), readTextFile(given.file(name))) << name;
    }
  }
}

// In folder mode the OK line names the layout found, as under -auto; the
// report names it too.
TEST(FindLayout, FolderModeNamesTheLayoutOfEachFileThatNeededOne) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("in"));
  writeFile(dir.file("in/a.ltb"), exampleFileFor(P_ROE));
  writeFile(dir.file("in/b.ltb"), exampleUnderVersion(P_CARMS, versionFor(P_ROE)));
  RunResult r = runBinary({"in", "-jobs", "2", "-report", "r.json"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("OK    a.ltb -> a.lta\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("OK    b.ltb -> b.lta (Combat Arms model)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Converted: 2, Failed: 0\n"), std::string::npos);
  const std::string report = readFile(dir.file("r.json"));  // JSON keeps "\n" on every system
  EXPECT_NE(report.find("\"layout\": \"-carms\""), std::string::npos) << report;

  // -info reads them the same way, and counts what it read.
  RunResult info = runBinary({"in", "-info", "-jobs", "2"}, "", dir.path());
  ASSERT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("File:         " + shownPath("in/b.ltb") + "\nSize:         1936 bytes\nVersion:      24\n"
                          "Layout:       Combat Arms model (-carms)\n"),
            std::string::npos)
      << info.out;
  EXPECT_TRUE(info.out.ends_with("Read: 2, Failed: 0\n")) << info.out;
}

// A Combat Arms model of one mesh of type 4 with a Rubies header: every
// layout reads it to its last byte, but the Combat Arms ones write no UV
// blocks, so their LTA text is another.
std::vector<std::uint8_t> fitsTwoWays() {
  TModel m = combatArmsGun(4);
  m.version = versionFor(P_ROE);
  return buildLtb(m, P_ROE);
}

// The layouts are tried once per way of reading: Rubies of Eventide and Tron
// 2.0 must read and write alike, dumps included, for that to hold.
TEST(FindLayout, RubiesAndTronReadAndWriteAlike) {
  const std::pair<std::vector<std::uint8_t>, bool> files[] = {
      {exampleFileFor(P_ROE), false}, {exampleFileFor(P_ROE | P_VIEW), true},
      {buildLtb(houseModel(), P_ROE), false}, {fitsTwoWays(), true}};
  for (const auto& [file, view] : files) {
    TempDir roe, tron;
    writeFile(roe.file("m.ltb"), file);
    writeFile(tron.file("m.ltb"), file);
    std::vector<std::string> roeArgs = {"m.ltb", "-roe", "-debug"}, tronArgs = {"m.ltb", "-tron", "-debug"};
    if (view) {
      roeArgs.push_back("-view");
      tronArgs.push_back("-view");
    }
    ASSERT_EQ(runBinary(roeArgs, "", roe.path()).status, 0);
    ASSERT_EQ(runBinary(tronArgs, "", tron.path()).status, 0);
    ASSERT_EQ(roe.list(), tron.list());
    for (const std::string& name : roe.list()) EXPECT_EQ(readFile(roe.file(name)), readFile(tron.file(name))) << name;
  }
}

TEST(FindLayout, AlsoFitsNamesTheLayoutsThatWriteAnotherText) {
  TempDir dir, roe, carms;
  writeFile(dir.file("g.ltb"), fitsTwoWays());
  writeFile(roe.file("g.ltb"), fitsTwoWays());
  writeFile(carms.file("g.ltb"), fitsTwoWays());
  RunResult r = runBinary({"g.ltb", "-auto", "-report", "r.json"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  // The Rubies and Tron layouts read and write alike: only the other text is named.
  std::vector<std::string> l = lines(r.out);
  ASSERT_GE(l.size(), 4u);
  EXPECT_EQ(l[1], "Layout: Rubies of Eventide view model");
  EXPECT_EQ(l[2], "Also fits: -carms -view (another LTA file; name the option to convert with it)");
  EXPECT_EQ(l[3], "Trying to Open: g.ltb as a Rubies of Eventide view model ");
  ASSERT_EQ(runBinary({"g.ltb", "-roe", "-view"}, "", roe.path()).status, 0);
  ASSERT_EQ(runBinary({"g.ltb", "-carms", "-view"}, "", carms.path()).status, 0);
  EXPECT_EQ(readTextFile(dir.file("g.lta")), readTextFile(roe.file("g.lta")));
  EXPECT_NE(readTextFile(dir.file("g.lta")), readTextFile(carms.file("g.lta")));
  const std::string report = readFile(dir.file("r.json"));
  EXPECT_NE(report.find("\"layout\": \"-roe -view\",\n    \"also_fits\": [\n      \"-carms -view\"\n    ],"),
            std::string::npos)
      << report;

  RunResult info = runBinary({"g.ltb", "-auto", "-info"}, "", dir.path());
  ASSERT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("Layout:       Rubies of Eventide view model (-roe -view)\n"
                          "Also fits:    Combat Arms view model (-carms -view)\n"),
            std::string::npos)
      << info.out;

  // Layouts that fit with one text between them: nothing is said (the
  // Combat Arms example reads alike with and without -view).
  for (std::uint16_t profile : {P_ROE, static_cast<std::uint16_t>(P_CARMS | P_VIEW)}) {
    TempDir one;
    writeFile(one.file("m.ltb"), exampleFileFor(profile));
    RunResult quiet = runBinary({"m.ltb", "-auto", "-report", "r.json"}, "", one.path());
    ASSERT_EQ(quiet.status, 0) << quiet.out;
    EXPECT_EQ(quiet.out.find("Also fits"), std::string::npos) << quiet.out;
    EXPECT_EQ(readFile(one.file("r.json")).find("also_fits"), std::string::npos);
  }
}

// A boneless model of one mesh of type 0 laid out as Rubies, its header
// naming Combat Arms: every view layout reads it to its last byte (only they
// give the hierarchy its root bone); Rubies and Tron read and write alike,
// into a text with texture coordinates, which Combat Arms writes none of.
std::vector<std::uint8_t> fitsEveryViewLayout() { return buildLtb(combatArmsGun(0), P_ROE); }

// One option per LTA text: -roe -view and -tron -view write one text, so
// only the first is named, by the single run's line, -info and the report.
TEST(FindLayout, AlsoFitsNamesOneLayoutPerText) {
  TempDir dir, roe, tron;
  for (const TempDir* d : {&dir, &roe, &tron}) writeFile(d->file("g.ltb"), fitsEveryViewLayout());
  ASSERT_EQ(runBinary({"g.ltb", "-roe", "-view"}, "", roe.path()).status, 0);
  ASSERT_EQ(runBinary({"g.ltb", "-tron", "-view"}, "", tron.path()).status, 0);
  ASSERT_EQ(readTextFile(roe.file("g.lta")), readTextFile(tron.file("g.lta")));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"g.ltb", "-auto", "-report", "r.json"}, std::vector<std::string>{"g.ltb", "-report", "r.json"}}) {
    SCOPED_TRACE(args.size() == 4 ? "-auto" : "no game option");
    RunResult r = runBinary(args, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\nAlso fits: -roe -view (another LTA file; name the option to convert with it)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(readTextFile(dir.file("g.lta")), readTextFile(roe.file("g.lta")));
    const std::string report = readFile(dir.file("r.json"));
    EXPECT_NE(report.find("\"layout\": \"-carms -view\",\n    \"also_fits\": [\n      \"-roe -view\"\n    ],"),
              std::string::npos)
        << report;
  }
  RunResult info = runBinary({"g.ltb", "-auto", "-info"}, "", dir.path());
  EXPECT_NE(info.out.find("Layout:       Combat Arms view model (-carms -view)\n"
                          "Also fits:    Rubies of Eventide view model (-roe -view)\nMeshes:"),
            std::string::npos)
      << info.out;
}

// A folder run says what a single run says: each OK line names the layouts
// that also fit, and the summary counts those models.
TEST(FindLayout, FolderRunsNameWhatAlsoFitsAndCountIt) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("in"));
  writeFile(dir.file("in/every.ltb"), fitsEveryViewLayout());
  writeFile(dir.file("in/two.ltb"), fitsTwoWays());
  writeFile(dir.file("in/plain.ltb"), exampleFileFor(P_ROE));
  struct Case {
    std::vector<std::string> options;
    std::string plainLayout;  // what the plain model's line says of its layout
  } cases[] = {{{"-auto"}, " (Rubies of Eventide model)"}, {{}, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "no game option" : "-auto");
    std::vector<std::string> args = {"in", "-jobs", "2", "-report", "r.json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = runBinary(args, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(resultLines(r), (std::vector<std::string>{
                                  "OK    every.ltb -> every.lta (Combat Arms view model) (also fits: -roe -view)",
                                  "OK    plain.ltb -> plain.lta" + c.plainLayout,
                                  "OK    two.ltb -> two.lta (Rubies of Eventide view model) (also fits: -carms -view)",
                              }))
        << r.out;
    EXPECT_TRUE(r.out.ends_with("Converted: 3, Failed: 0, Also fits: 2\n")) << r.out;
    EXPECT_NE(readFile(dir.file("r.json")).find("\"also_fits\": [\n      \"-roe -view\"\n    ]"), std::string::npos);

    // -quiet drops these lines, as a single run's Also fits line; the count stays.
    args.push_back("-quiet");
    RunResult quiet = runBinary(args, "", dir.path());
    EXPECT_EQ(quiet.out, "Converted: 3, Failed: 0, Also fits: 2\n");
  }
  RunResult info = runBinary({"in", "-info", "-auto", "-jobs", "2"}, "", dir.path());
  EXPECT_TRUE(info.out.ends_with("Read: 3, Failed: 0, Also fits: 2\n")) << info.out;
}

}  // namespace
}  // namespace korvex::test
