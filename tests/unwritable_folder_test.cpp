// A folder that cannot be written, end to end: its models fail before any is
// read, with one line that names the folder and the way out (-out), and the
// cause once more in the summary.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"
#include "support/unprivileged.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> model() { return exampleFileFor(EXAMPLE_PROFILE); }
// Bytes that no layout reads: a model korvex read would fail with the reader's stop.
std::vector<std::uint8_t> broken() { return std::vector<std::uint8_t>(40, 0); }

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void makeReadOnly(const std::string& folder) {
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

// A game folder that korvex (as a user, not root) cannot write beside a
// folder it can: the models of the first fail unread (the broken one fails as
// the others do, not with the reader's stop), those of the second convert.
TEST(UnwritableFolder, ItsModelsFailUnreadWithOneLineThatNamesTheWayOut) {
  if (std::string why = unprivilegedSkipReason(false); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  const std::string ro = dir.file("game"), rw = dir.file("mine");
  fs::create_directories(ro + "/sub");
  fs::create_directories(rw);
  writeFile(ro + "/a.ltb", model());
  writeFile(ro + "/broken.ltb", broken());
  writeFile(ro + "/sub/b.ltb", model());
  writeFile(rw + "/c.ltb", model());
  openUp(dir.path());
  makeReadOnly(ro);
  makeReadOnly(ro + "/sub");

  const std::string cannot = "Cannot write in " + ro + ": Permission denied; -out DIR writes the LTA files elsewhere";
  const std::string cannotSub =
      "Cannot write in " + ro + "/sub: Permission denied; -out DIR writes the LTA files elsewhere";
  RunResult r = runUnprivileged({}, {ro, rw, "-jobs", "2"});
  EXPECT_EQ(r.status, 5) << r.out;
  EXPECT_EQ(resultLines(r), (std::vector<std::string>{
                                cannotSub,
                                cannot,
                                "FAILED " + ro + "/a.ltb: cannot write in " + ro,
                                "FAILED " + ro + "/broken.ltb: cannot write in " + ro,
                                "FAILED " + ro + "/sub/b.ltb: cannot write in " + ro + "/sub",
                                "OK    " + rw + "/c.ltb -> " + rw + "/c.lta",
                            }))
      << r.out;
  // Once before the models, once in the summary.
  EXPECT_EQ(occurrences(r.out, cannot + "\n"), 2u) << r.out;
  EXPECT_TRUE(r.out.ends_with("Converted: 1, Failed: 3\n" + cannot + "\n" + cannotSub + "\nFailed:\n" + ro +
                              "/a.ltb\n" + ro + "/broken.ltb\n" + ro + "/sub/b.ltb\n"))
      << r.out;
  EXPECT_FALSE(fileExists(ro + "/a.lta"));

  // As the line says: -out writes them elsewhere, and now they are read.
  RunResult out = runUnprivileged({}, {ro, "-out", rw + "/converted"});
  EXPECT_EQ(out.status, 5) << out.out;
  EXPECT_EQ(resultLines(out), (std::vector<std::string>{
                                  "FAILED broken.ltb: Program has reached the end of file unexpectantly! (every layout was tried)",
                                  "OK    a.ltb -> " + rw + "/converted/a.lta",
                                  "OK    sub/b.ltb -> " + rw + "/converted/sub/b.lta",
                              }))
      << out.out;

  // Below -out, a folder yet to be made is judged by the one above it that exists.
  RunResult below = runUnprivileged({}, {rw, "-out", ro + "/new/deeper"});
  EXPECT_EQ(below.status, 5) << below.out;
  EXPECT_EQ(resultLines(below), (std::vector<std::string>{cannot, "FAILED c.ltb: cannot write in " + ro})) << below.out;
  EXPECT_FALSE(fs::exists(ro + "/new"));

  // -update writes nothing for a model that is up to date: it is skipped, not failed.
  fs::permissions(ro, fs::perms::all);
  ASSERT_EQ(runBinary({ro + "/a.ltb"}).status, 0);
  makeReadOnly(ro);
  RunResult update = runUnprivileged({}, {ro + "/a.ltb", ro + "/sub/b.ltb", "-update"});
  EXPECT_EQ(update.status, 5) << update.out;
  EXPECT_EQ(resultLines(update), (std::vector<std::string>{
                                     cannotSub,
                                     "FAILED " + ro + "/sub/b.ltb: cannot write in " + ro + "/sub",
                                     "SKIPPED " + ro + "/a.ltb: up to date",
                                 }))
      << update.out;
  EXPECT_TRUE(update.out.ends_with("Converted: 0, Failed: 1, Skipped: 1\n" + cannotSub + "\nFailed:\n" + ro +
                                   "/sub/b.ltb\n"))
      << update.out;

  fs::permissions(ro, fs::perms::all);  // so that the folders can be removed
  fs::permissions(ro + "/sub", fs::perms::all);
}

// A file system with no room left: creating and writing a small file there
// fails with "No space left on device", and the models of the folder fail
// before any is read. Made with a tmpfs of a few pages, which only root mounts.
TEST(UnwritableFolder, AFullFileSystemFailsItsModelsBeforeAnyIsRead) {
  if (underWine()) GTEST_SKIP() << "the file system is filled from Linux; korvex.exe sees it through Wine";
  if (geteuid() != 0) GTEST_SKIP() << "only root mounts the small file system that is filled";
  TempDir dir;
  const std::string full = dir.file("full");
  fs::create_directories(full);
  if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
  struct Unmount {
    std::string path;
    ~Unmount() { umount(path.c_str()); }
  } unmount{full};
  writeFile(full + "/a.ltb", model());
  writeFile(full + "/broken.ltb", broken());
  // The rest of the room goes to one file, a block at a time until the system refuses.
  std::FILE* filler = std::fopen((full + "/filler").c_str(), "wb");
  ASSERT_NE(filler, nullptr);
  std::setvbuf(filler, nullptr, _IONBF, 0);
  const std::vector<char> block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
  }
  std::fclose(filler);

  RunResult r = runBinary({full});
  EXPECT_EQ(r.status, 5) << r.out;
  const std::string cannot =
      "Cannot write in " + full + ": No space left on device; -out DIR writes the LTA files elsewhere";
  EXPECT_EQ(resultLines(r), (std::vector<std::string>{
                                cannot,
                                "FAILED a.ltb: cannot write in " + full,
                                "FAILED broken.ltb: cannot write in " + full,
                            }))
      << r.out;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(full)) {
    if (!isOutputRecord(e.path())) left.push_back(e.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.ltb", "broken.ltb", "filler"}));  // no probe left behind
}

}  // namespace
}  // namespace korvex::test
