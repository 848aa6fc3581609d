/*
 * Checks the text and console lines that the animation set writer and the socket part of the
 * document writer produce, compared character for character. Tests build a Model in memory with
 * addBones, key and addTrack, run the writer over a capturing sink and console, and compare both
 * outputs with spelled-out text. Tracks go by slot: the position of an addTrack call decides which
 * bone reads that track, and the profile decides whether the first bone starts at slot 0 or slot
 * 1. Tests therefore have to add their tracks in slot order, including one for slot 0 where the
 * profile passes over it.
 */
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "lta/animation_sets.h"
#include "lta/document.h"
#include "lta/memory_sink.h"
#include "platform/console.h"
#include "support/stops.h"

namespace korvex {
namespace {

// Both outputs of one writer run, so that a test can check the document text and the progress
// messages together.
struct Written {
  std::string text;
  std::string console;
};

// Each call has its own sink and console, so nothing carries over between the rows of a test. A
// stop raised by the writer passes through to the caller, which EmptyCases uses to read its
// status.
Written writeSets(const Model& model, std::uint16_t profile, bool withAnims = true) {
  Options options;
  options.profile = profile;
  options.withAnims = withAnims;
  MemorySink sink;
  Console console(Console::Mode::Capture);
  writeAnimationSets(sink, model, options, console);
  return {sink.text(), console.captured()};
}

// The rotation parts keep the order r0 to r3 from argument to written text: 0.25, 0, 0, -1 comes
// out as (0.250000 0.000000 0.000000 -1.000000 ).
NodeKey key(float x, float y, float z, float r0, float r1, float r2, float r3) {
  NodeKey k;
  k.position[0] = x;
  k.position[1] = y;
  k.position[2] = z;
  k.rotation[0] = r0;
  k.rotation[1] = r1;
  k.rotation[2] = r2;
  k.rotation[3] = r3;
  return k;
}

// A track that keeps exactly these keys, after the tracks of a.
void addTrack(Animation& a, std::initializer_list<NodeKey> keys) {
  // Positions and rotations are kept as separate lists with their own counts. Here both get one
  // entry per key; a test that needs unequal counts calls the animation's own addTrack instead.
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 4>> rotations;
  for (const NodeKey& k : keys) {
    positions.push_back({k.position[0], k.position[1], k.position[2]});
    rotations.push_back({k.rotation[0], k.rotation[1], k.rotation[2], k.rotation[3]});
  }
  a.addTrack(positions, rotations);
}

// Appends to the bones already there and sets nothing but the name, so a test that needs a
// hierarchy must fill in the child counts itself.
void addBones(Model& m, std::vector<std::string> names) {
  for (std::string& n : names) {
    Bone b;
    b.name = std::move(n);
    m.bones.push_back(b);
  }
}

// The same values as the constant pose the reader puts in slot 0: position zero, rotation (0, 1,
// 0, 0). The 1 in second place tells it apart from a track of zeros.
const NodeKey POSE = key(0, 0, 0, 0, 1, 0, 0);

// The text after from up to to, both excluded.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  // The end is searched from behind the start text, so an earlier match of it does not count. A
  // missing text gives a marker string, which makes the comparison fail with a readable message
  // instead of an exception from substr.
  std::size_t a = text.find(from);
  if (a == std::string::npos) return "<missing start>";
  a += from.size();
  std::size_t b = text.find(to, a);
  if (b == std::string::npos) return "<missing end>";
  return text.substr(a, b - a);
}

TEST(AnimationSets, WritesEveryFragment) {
  Model m;
  addBones(m, {"root", "arm"});
  Animation a;
  a.name = "idle";
  a.keyframes.push_back(0, "");
  // The largest 32-bit time must come out as 4294967295; a signed conversion on the way would
  // print -1.
  a.keyframes.push_back(4294967295u, "hit");
  // Slot 0, which this profile writes for no bone: root takes slot 1 and arm slot 2, so the pose
  // does not show up in the expected text.
  addTrack(a, {POSE, POSE});
  // Negative zero keeps its sign in the text, as -0.000000.
  addTrack(a, {key(1, 2, 3, 0, 0, 0, 1), key(-0.0f, 0.5f, 0, 0.25f, 0, 0, -1)});
  addTrack(a, {key(4, 5, 6, 1, 0, 0, 0), key(4, 5, 6, 1, 0, 0, 0)});
  m.animations = {a};
  Written w = writeSets(m, GAME_CARMS);

  // Both keys of arm are equal, so this one fragment is expected twice: equal neighbours are
  // written out, not merged.
  const std::string key4 =
      "\t\t\t\t\t\t\t\t(\t(4.000000 5.000000 6.000000 )\n\t\t\t\t\t\t\t\t\t(1.000000 0.000000 0.000000 0.000000 "
      ")\n\t\t\t\t\t\t\t\t)\n";
  const std::string expected =
      "\t(animset \"idle\" \n\t\t(keyframe \n\t\t\t(keyframe \n\t\t\t\t(times \n\t\t\t\t\t("
      "0 4294967295 "
      ")\n\t\t\t\t)\n\t\t\t\t(values \n\t\t\t\t\t("
      "\"\" \"hit\" "
      ")\n\t\t\t\t)\n\t\t\t)\n\t\t)\n\t\t(anims \n\t\t\t(\n"
      "\t\t\t\t(anim \n\t\t\t\t\t(parent \"root\" )\n\t\t\t\t\t(frames \n\t\t\t\t\t\t(posquat \n\t\t\t\t\t\t\t(\n"
      "\t\t\t\t\t\t\t\t(\t(1.000000 2.000000 3.000000 )\n\t\t\t\t\t\t\t\t\t(0.000000 0.000000 0.000000 1.000000 "
      ")\n\t\t\t\t\t\t\t\t)\n"
      "\t\t\t\t\t\t\t\t(\t(-0.000000 0.500000 0.000000 )\n\t\t\t\t\t\t\t\t\t(0.250000 0.000000 0.000000 -1.000000 "
      ")\n\t\t\t\t\t\t\t\t)\n"
      "\t\t\t\t\t\t\t)\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n\t\t\t\t)\n"
      "\t\t\t\t(anim \n\t\t\t\t\t(parent \"arm\" )\n\t\t\t\t\t(frames \n\t\t\t\t\t\t(posquat \n\t\t\t\t\t\t\t(\n" +
      key4 + key4 +
      "\t\t\t\t\t\t\t)\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n\t\t\t\t)\n"
      "\t\t\t)\n\t\t)\n\t)\n"
      ")\n";
  EXPECT_EQ(w.text, expected);
  // The bone messages follow each other without a separator, and the line ends after the last
  // bone.
  EXPECT_EQ(w.console, "Saving...Animation: 1 of 1      Bone 1 of 2Bone 2 of 2\n");
}

// Keys from a part's kept count on repeat its last kept value; a part the
// file gave none of is written as zeros.
TEST(AnimationSets, KeysBeyondTheKeptOnesRepeatTheLastKept) {
  const std::string p1 = "(1.000000 2.000000 3.000000 )", p2 = "(4.000000 5.000000 6.000000 )",
                    p0 = "(0.000000 0.000000 0.000000 )";
  const std::string r1 = "(0.500000 0.000000 0.000000 0.500000 )", r0 = "(0.000000 0.000000 0.000000 0.000000 )";
  struct Row {
    const char* what;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 4>> rotations;
    std::vector<std::string> keys;  // position and rotation of keys 0 to 3
  };
  const Row rows[] = {
      {"positions 2, rotations 1", {{1, 2, 3}, {4, 5, 6}}, {{0.5f, 0, 0, 0.5f}},
       {p1, r1, p2, r1, p2, r1, p2, r1}},
      {"no positions", {}, {{0.5f, 0, 0, 0.5f}}, {p0, r1, p0, r1, p0, r1, p0, r1}},
      {"no rotations", {{1, 2, 3}}, {}, {p1, r0, p1, r0, p1, r0, p1, r0}},
      {"nothing", {}, {}, {p0, r0, p0, r0, p0, r0, p0, r0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Model m;
    addBones(m, {"b0"});
    Animation a;
    // Four keyframes ask for four written keys, more than any row keeps. In the first row
    // positions run p1, p2, p2, p2 while the single rotation r1 serves keys 0 to 3.
    a.keyframes.resize(4);
    // Fills slot 0, so that the row's track lands in slot 1, where b0 looks under this profile.
    a.addTrack({}, {});
    a.addTrack(row.positions, row.rotations);
    m.animations = {a};
    Written w = writeSets(m, GAME_CARMS);
    std::string expected;
    for (std::size_t k = 0; k < row.keys.size(); k += 2) {
      expected += "\t\t\t\t\t\t\t\t(\t" + row.keys[k] + "\n\t\t\t\t\t\t\t\t\t" + row.keys[k + 1] +
                  "\n\t\t\t\t\t\t\t\t)\n";
    }
    // The end text spans two lines because a closing bracket after six tabs is also the tail of
    // the deeper closing lines. Only with the five-tab line behind it does it mark the end of
    // posquat, which leaves the seven-tab bracket of the key list in the result.
    EXPECT_EQ(between(w.text, "(posquat \n\t\t\t\t\t\t\t(\n", "\t\t\t\t\t\t)\n\t\t\t\t\t)\n"),
              expected + "\t\t\t\t\t\t\t)\n");
  }
}

// The x of every key written, in document order.
std::vector<std::string> positionsX(const std::string& text) {
  std::vector<std::string> xs;
  // A key opens with bracket, tab, bracket, so x starts three characters in and runs to the next
  // space: in "(\t(1.000000 2.000000" the space is at offset 11, and 11 - 3 gives the eight
  // characters of 1.000000.
  for (std::size_t at = text.find("(\t("); at != std::string::npos; at = text.find("(\t(", at + 1)) {
    xs.push_back(text.substr(at + 3, text.find(' ', at) - at - 3));
  }
  return xs;
}

TEST(AnimationSets, PairsBonesWithSlotsPerProfile) {
  struct Row {
    std::uint16_t profile;
    std::size_t boneRecords;  // a view model holds one extra record
    std::vector<std::string> xs;
  };
  const Row rows[] = {
      {GAME_CARMS, 2, {"1.000000", "2.000000"}},
      {GAME_ROE | VIEW_MODEL, 3, {"1.000000", "2.000000"}},
      {GAME_CARMS | VIEW_MODEL, 3, {"1.000000", "2.000000"}},
      {GAME_ROE, 2, {"0.000000", "1.000000"}},
      {GAME_TRON, 2, {"0.000000", "1.000000"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.profile);
    Model m;
    addBones(m, {"b0", "b1", "b2"});
    // Cuts the three named bones to the row's count, so b2 remains just in the view model rows, as
    // the extra record.
    m.bones.resize(row.boneRecords);
    Animation a;
    a.keyframes.push_back(0, "");
    // The x of each key is its slot number, so the x values in the text tell which slot each bone
    // was given: 1 and 2 when slot 0 is passed over, 0 and 1 when it is used.
    for (int s = 0; s < 4; ++s) addTrack(a, {s == 0 ? POSE : key(static_cast<float>(s), 0, 0, 0, 0, 0, 1)});
    m.animations = {a, a};
    Written w = writeSets(m, row.profile);
    // The same animation is written twice, so the pairing must start afresh with the second set
    // instead of running on to later slots.
    std::vector<std::string> both = row.xs;
    both.insert(both.end(), row.xs.begin(), row.xs.end());
    EXPECT_EQ(positionsX(w.text), both);
    EXPECT_EQ(w.text.find("(parent \"b2\""), std::string::npos);
    // Without either bit the first bone reads slot 0. An x of zero alone could also come from an
    // empty track, so the rotation of the pose is checked too.
    if ((row.profile & (GAME_CARMS | VIEW_MODEL)) == 0) {
      EXPECT_NE(w.text.find("(\t(0.000000 0.000000 0.000000 )\n\t\t\t\t\t\t\t\t\t(0.000000 1.000000 0.000000 0.000000 )"),
                std::string::npos);
    }
    // The count stays at 2 in the rows with three records as well: the extra record is not counted
    // as a bone.
    EXPECT_EQ(w.console,
              "Saving...Animation: 1 of 2      Bone 1 of 2Bone 2 of 2\n"
              "Saving...Animation: 2 of 2      Bone 1 of 2Bone 2 of 2\n");
  }
}

TEST(AnimationSets, PlaceholderWhenAnimationsAreOff) {
  Model m;
  addBones(m, {"root"});
  // Two animations are present, yet a single placeholder set is expected and the name "ignored"
  // must not appear.
  m.animations.resize(2);
  m.animations[0].name = "ignored";
  Written w = writeSets(m, GAME_ROE, false);
  EXPECT_EQ(w.text,
            "\t(animset \" baseAnim \" \n\t\t(keyframe \n\t\t\t(keyframe \n\t\t\t\t(times \n\t\t\t\t\t( 0 "
            ")\n\t\t\t\t)\n\t\t\t\t(values \n\t\t\t\t\t(  )\n\t\t\t\t)\n\t\t\t)\n\t\t)\n\t\t(anims \n\t\t\t(\n"
            "\t\t\t\t(anim \n\t\t\t\t\t(parent \" Scene Root \" )\n\t\t\t\t\t(frames \n\t\t\t\t\t\t(posquat "
            "\n\t\t\t\t\t\t\t(\n"
            "\t\t\t\t\t\t\t\t(\t( 0 0 0)\n\t\t\t\t\t\t\t\t\t( 0 0 0 0 )\n\t\t\t\t\t\t\t\t)\n"
            "\t\t\t\t\t\t\t)\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n\t\t\t\t)\n"
            "\t\t\t)\n\t\t)\n\t)\n"
            ")\n");
  EXPECT_EQ(w.console, "Saving...No Animation:       Bone 1 of 1\n");
}

TEST(AnimationSets, EmptyCases) {
  const std::string emptyHead =
      "\t(animset \"\" \n\t\t(keyframe \n\t\t\t(keyframe \n\t\t\t\t(times \n\t\t\t\t\t()\n\t\t\t\t)\n\t\t\t\t(values "
      "\n\t\t\t\t\t()\n\t\t\t\t)\n\t\t\t)\n\t\t)\n\t\t(anims \n\t\t\t(\n";
  const std::string setEnd = "\t\t\t)\n\t\t)\n\t)\n";

  Model none;
  addBones(none, {"root"});
  Written w = writeSets(none, GAME_ROE);
  // Without animations just the bracket that closes the surrounding list is written, and the
  // console stays silent.
  EXPECT_EQ(w.text, ")\n");
  EXPECT_EQ(w.console, "");

  // No bones: an empty anims list; the console line ends after the blanks.
  Model noBones;
  noBones.animations.resize(1);
  w = writeSets(noBones, GAME_ROE);
  EXPECT_EQ(w.text, emptyHead + setEnd + ")\n");
  EXPECT_EQ(w.console, "Saving...Animation: 1 of 1      \n");

  // A section never read: no keyframes and no tracks, so no track is touched.
  Model unread;
  addBones(unread, {"a", "b"});
  unread.animations.resize(1);
  w = writeSets(unread, GAME_CARMS);
  const std::string emptyBone =
      "\t\t\t\t(anim \n\t\t\t\t\t(parent \"b\" )\n\t\t\t\t\t(frames \n\t\t\t\t\t\t(posquat "
      "\n\t\t\t\t\t\t\t(\n\t\t\t\t\t\t\t)\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n\t\t\t\t)\n";
  // Compares the tail of the text: the block of the last bone, the end of the set, and 2 more
  // characters for the final bracket and its newline.
  EXPECT_EQ(w.text.substr(w.text.size() - emptyBone.size() - setEnd.size() - 2), emptyBone + setEnd + ")\n");

  // Keyframes without the track a bone needs: the checked access fails.
  Model missing = unread;
  missing.animations[0].keyframes.resize(1);
  // Tracks for slots 0 and 1 only: bone a finds slot 1, bone b needs slot 2 and stops the writer.
  // The keyframe matters, since with none no track would be looked up.
  for (int t = 0; t < 2; ++t) addTrack(missing.animations[0], {POSE});
  EXPECT_EQ(test::stopStatusOf([&] { writeSets(missing, GAME_CARMS); }), EXIT_INVALID_NUMBER);
}

// The socket block of the on-load commands.
TEST(DocumentSockets, BlockOnlyWithSocketsAndTheSwitch) {
  Model m;
  addBones(m, {"root", "gun"});  // the hierarchy needs its root
  m.bones[0].childCount = 1;
  Socket s;
  s.name = "muzzle";
  s.nodeIndex = 1;  // the parent is its node's bone
  s.position[0] = 1.5f;
  s.rotation[3] = 1.0f;
  s.scale[0] = s.scale[1] = s.scale[2] = 2.0f;
  // Apart from the node index this socket keeps its defaults, which come out as empty names and
  // zeros, the scale included.
  Socket outside;
  outside.nodeIndex = 2;  // no bone there: no parent
  m.sockets = {s, outside};
  const std::string block =
      "    \t(add-sockets \n\t\t\t\t(\n"
      "\t\t\t\t\t(socket \"muzzle\" \n\t\t\t\t\t\t(parent \"gun\" )\n\t\t\t\t\t\t(pos \n\t\t\t\t\t\t\t(1.500000 "
      "0.000000 0.000000 )\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(quat \n\t\t\t\t\t\t\t(0.000000 0.000000 0.000000 1.000000 "
      ")\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(scale \n\t\t\t\t\t\t\t(2.000000 2.000000 2.000000 )\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n"
      "\t\t\t\t\t(socket \"\" \n\t\t\t\t\t\t(parent \"\" )\n\t\t\t\t\t\t(pos \n\t\t\t\t\t\t\t(0.000000 0.000000 "
      "0.000000 )\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(quat \n\t\t\t\t\t\t\t(0.000000 0.000000 0.000000 0.000000 "
      ")\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(scale \n\t\t\t\t\t\t\t(0.000000 0.000000 0.000000 )\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n"
      "\t\t\t\t)\n\t\t\t)\n";
  const std::string before = "(add-node-obb-list \n\t\t\t\t()\n\t\t\t)\n";
  struct Row {
    bool withSockets;
    bool hasSockets;
  };
  for (Row row : {Row{true, true}, Row{false, true}, Row{true, false}}) {
    Model model = m;
    if (!row.hasSockets) model.sockets.clear();
    Options options;
    options.withSockets = row.withSockets;
    MemorySink sink;
    Console console(Console::Mode::Capture);
    writeLtaDocument(sink, model, options, RunContext(), console);
    const std::string& text = sink.text();
    // The block belongs directly behind the empty obb list, so the comparisons start at this exact
    // offset instead of searching the whole text.
    std::size_t after = text.find(before) + before.size();
    bool shown = row.withSockets && row.hasSockets;
    EXPECT_EQ(text.compare(after, block.size(), block) == 0, shown);
    // When the block is left out, the child models follow at the same offset with nothing in
    // between; 17 is the length of the compared text.
    EXPECT_EQ(text.compare(after, 17, "(add-childmodels ") == 0, !shown);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the socket message is the first thing printed.
    EXPECT_EQ(console.captured().rfind("Saving...Sockets...Done \n", 0) == 0, shown);
  }
}

}  // namespace
}  // namespace korvex
