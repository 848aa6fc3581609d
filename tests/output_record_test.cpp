// The record of what korvex wrote, in process: its text carries any name
// and field byte for byte, a damaged or foreign text is no record, and kept
// files get names that no run takes for a model.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/output_plan.h"
#include "app/output_record.h"

namespace korvex {
namespace {

TEST(OutputRecord, TextCarriesEveryByteOfEveryField) {
  RecordEntries entries;
  RecordEntry e;
  e.size = 18446744073709551615u;
  e.hash = 0x0123456789abcdefu;
  e.stamp = "1:2:3";
  e.source = {"f1:2", "-4638555870329097153", "-tron -view -no_lods", "-tron -view", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
  entries["plain.lta"] = e;
  // A tab, a line end, a percent sign, a blank, DEL and bytes of no valid UTF-8.
  entries[std::string("we\tird\n%20 \x7f\xff\x01.lta")] = e;
  e.source.options.clear();
  e.source.layout.clear();
  entries["no options.lta"] = e;
  const std::string text = recordText(entries);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);  // the header and one line per file
  std::optional<RecordEntries> back = parseRecord(text);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), entries.size());
  for (const auto& [name, entry] : entries) {
    SCOPED_TRACE(name);
    ASSERT_EQ(back->count(name), 1u);
    const RecordEntry& b = back->at(name);
    EXPECT_EQ(b.size, entry.size);
    EXPECT_EQ(b.hash, entry.hash);
    EXPECT_EQ(b.stamp, entry.stamp);
    EXPECT_TRUE(b.source.sameConversion(entry.source));
    EXPECT_EQ(b.source.layout, entry.source.layout);
    EXPECT_EQ(b.source.counts.weightSets, 10u);
  }
}

TEST(OutputRecord, OnlyKorvexsWholeRecordIsOne) {
  RecordEntries one;
  one["m.lta"] = RecordEntry{};
  const std::string good = recordText(one);
  const std::string line = good.substr(good.find('\n') + 1);
  struct Row {
    const char* what;
    std::string text;
    bool record;
    std::size_t entries;
  };
  const Row rows[] = {
      {"a record", good, true, 1},
      {"the header alone", good.substr(0, good.find('\n') + 1), true, 0},
      {"a last line cut short", good + line.substr(0, 10), true, 1},
      {"a line with a field missing", good + "n.lta\t1\t0000000000000000\n", false, 0},
      {"a size that is no number", good + "n.lta\tx" + line.substr(line.find('\t', 6)), false, 0},
      {"a bad escape", good + "n%zz.lta" + line.substr(line.find('\t')), false, 0},
      {"another program's file", "[1, 2, 3]\n", false, 0},
      {"an empty file", "", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::optional<RecordEntries> parsed = parseRecord(row.text);
    EXPECT_EQ(parsed.has_value(), row.record);
    if (parsed) {
      EXPECT_EQ(parsed->size(), row.entries);
    }
  }
}

TEST(OutputRecord, KeptFilesAreNamedSoThatNoRunTakesThemForModels) {
  const struct {
    const char* path;
    unsigned attempt;
    const char* kept;
  } rows[] = {
      {"game/gun.lta", 1, "game/gun.edited.lta"},
      {"game/gun.lta", 2, "game/gun.edited-2.lta"},
      {"game/gun.ltb_Bones.txt", 1, "game/gun.ltb_Bones.edited.txt"},
      {"game/gun.ltb_Body_Weights[1].txt", 3, "game/gun.ltb_Body_Weights[1].edited-3.txt"},
      {"b.LTB", 1, "b.LTB.edited"},
      {"noext", 2, "noext.edited-2"},
      {"dir.v2/.hidden", 1, "dir.v2/.hidden.edited"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(keptPath(row.path, row.attempt), row.kept);
    EXPECT_TRUE(isWrittenByKorvex(row.kept));
  }
  // A name as long as the folder allows: the mark takes the stem's last bytes.
  EXPECT_EQ(keptPath("game/abcdefghijkl.lta", 1, true), "game/abcde.edited.lta");
  EXPECT_EQ(keptPath("game/abcdefghijkl.ltb", 2, true), "game/abcdefg.edited-2");
  // A model's own name stays a model.
  EXPECT_FALSE(isWrittenByKorvex("game/gun.edited.ltb"));
  EXPECT_TRUE(isWrittenByKorvex("game/.korvex-record"));
}

}  // namespace
}  // namespace korvex
