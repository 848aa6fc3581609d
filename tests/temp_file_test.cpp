// The temporary output file: where it is made, its name, and its entry in the
// table that an interrupt clears.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/interrupts.h"
#include "support/run_korvex.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

TEST(TempFile, ShortNameInTheTargetsFolderAndCommittedOntoTheTarget) {
  test::TempDir dir;
  const std::string target = dir.file(std::string(250, 'n') + ".lta");
  TempFile temp(target);
  ASSERT_TRUE(temp.isOpen());
  fs::path made(temp.path());
  EXPECT_EQ(made.parent_path(), fs::path(dir.path()));
  EXPECT_LE(made.filename().string().size(), 32u) << made;
  EXPECT_GE(std::fputs("text", temp.file()), 0);
  ASSERT_TRUE(temp.commit());
  EXPECT_EQ(test::readFile(target), "text");
  EXPECT_EQ(dir.list(), std::vector<std::string>{fs::path(target).filename().string()});
}

// Every way a temporary file ends gives its table entry back; more files than
// entries one after another must all be registered while they exist.
TEST(TempFile, TableEntryHeldWhileTheFileExists) {
  test::TempDir dir;
  for (int i = 0; i < 2500; ++i) {
    {
      TempFile temp(dir.file("m.lta"));
      ASSERT_TRUE(temp.isOpen());
      ASSERT_EQ(registeredTempFiles(), 1u) << "file " << i;
      if (i % 2 == 0) {
        ASSERT_TRUE(temp.commit());
      }
    }
    ASSERT_EQ(registeredTempFiles(), 0u) << "file " << i;
  }
  EXPECT_EQ(dir.list(), std::vector<std::string>{"m.lta"});

  TempFile missing(dir.file("no/such/folder/m.lta"));
  EXPECT_FALSE(missing.isOpen());
  EXPECT_EQ(registeredTempFiles(), 0u);
}

}  // namespace
}  // namespace korvex
