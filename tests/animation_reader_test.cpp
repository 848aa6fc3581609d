#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ltb/animations.h"
#include "ltb/byte_reader.h"
#include "platform/console.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"

namespace korvex {
namespace {

using test::ByteWriter;
using test::TAnimation;
using test::TKeyframe;
using test::TModel;
using test::TTrack;

using P3 = std::array<float, 3>;
using R4 = std::array<float, 4>;

struct SectionRead {
  Model model;
  std::size_t consumed = 0;
  std::size_t size = 0;
  std::string console;
};

// Feeds the animation section of t, laid out for profile, to the reader with
// a model whose header said boneCount bones.
SectionRead readSection(const TModel& t, std::uint16_t profile, std::uint16_t boneCount, Options options = {}) {
  ByteWriter w;
  test::writeAnimationSection(w, t, profile);
  options.profile = profile;
  SectionRead r;
  r.model.boneCount = boneCount;
  r.model.animations.assign(t.animations.size(), Animation{});
  Console console(Console::Mode::Capture);
  ByteReader in(w.bytes.data(), w.bytes.size());
  readAnimationSection(in, r.model, options, RunContext(), console);
  r.consumed = in.position();
  r.size = w.size();
  r.console = console.captured();
  return r;
}

// Combat Arms with one bone: exactly one node track (slot 1) in the file.
constexpr std::uint16_t ONE_TRACK = test::P_CARMS;

TAnimation animation(std::uint32_t compression, std::size_t keyframes) {
  TAnimation a;
  a.name = "anim";
  a.compression = compression;
  for (std::size_t k = 0; k < keyframes; ++k) a.keyframes.push_back({static_cast<std::uint32_t>(10 * k), ""});
  return a;
}

TModel withAnimations(std::vector<TAnimation> animations) {
  TModel t;
  t.animations = std::move(animations);
  return t;
}

// The kept keys of a track: as many positions and rotations as the file gave,
// up to K each.
void expectKept(const TrackKeys& track, std::size_t positions, std::size_t rotations) {
  EXPECT_EQ(track.positions.size(), positions);
  EXPECT_EQ(track.rotations.size(), rotations);
}

// Keys 0 to K-1 of a track as the writer reads them (K = the expected keys).
void expectKeys(const TrackKeys& track, const std::vector<P3>& positions, const std::vector<R4>& rotations) {
  ASSERT_EQ(positions.size(), rotations.size());
  EXPECT_LE(track.positions.size(), positions.size());
  EXPECT_LE(track.rotations.size(), rotations.size());
  for (std::size_t k = 0; k < positions.size(); ++k) {
    NodeKey key = track.key(k);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(key.position[i], positions[k][static_cast<std::size_t>(i)]) << "key " << k;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(key.rotation[i], rotations[k][static_cast<std::size_t>(i)]) << "key " << k;
  }
}

TEST(AnimationReader, ReadsEveryCompressionKind) {
  // Kind 2 packs both parts, kind 3 only the rotations; 4 and above read as 1.
  for (std::uint32_t kind : {0u, 1u, 2u, 3u, 4u, 7u}) {
    SCOPED_TRACE(kind);
    TAnimation a = animation(kind, 2);
    a.translation[0] = 1.5f;
    a.translation[2] = -2.0f;
    a.interpTime = 150;
    a.keyframes[1].value = "fire";
    TTrack tr;
    tr.kind0Byte = 0xAB;
    if (kind == 2) {
      tr.packedPositions = {{0x0010, 0x0020, 0x0030}, {0x0018, 0xFFE7, 0x4000}};
    } else {
      tr.positions = {P3{1, 2, 3}, P3{1.5f, -1.5f, 1024}};
    }
    if (kind == 2 || kind == 3) {
      tr.packedRotations = {{0x4000, 0x0000, 0x8000, 0x2000}, {0xC000, 0x4000, 0x0000, 0x0000}};
    } else {
      tr.rotations = {R4{0.5f, 0, -1, 0.25f}, R4{-0.5f, 0.5f, 0, 0}};
    }
    a.tracks = {tr};
    SectionRead r = readSection(withAnimations({a}), ONE_TRACK, 1);

    EXPECT_EQ(r.consumed, r.size);
    const Animation& got = r.model.animations[0];
    EXPECT_EQ(got.name, "anim");
    EXPECT_EQ(got.compression, kind);
    EXPECT_EQ(got.interpTime, 150u);
    EXPECT_EQ(got.translation[0], 1.5f);
    EXPECT_EQ(got.translation[2], -2.0f);
    ASSERT_EQ(got.keyframes.size(), 2u);
    EXPECT_EQ(got.keyframes.times[1], 10u);
    EXPECT_EQ(got.keyframes.values[1], "fire");
    ASSERT_EQ(got.tracks.size(), 2u);
    // The constant pose keeps one key, repeated to K.
    expectKept(got.track(0), 1, 1);
    expectKeys(got.track(0), {P3{0, 0, 0}, P3{0, 0, 0}}, {R4{0, 1, 0, 0}, R4{0, 1, 0, 0}});
    expectKept(got.track(1), 2, 2);
    expectKeys(got.track(1), {P3{1, 2, 3}, P3{1.5f, -1.5f, 1024}}, {R4{0.5f, 0, -1, 0.25f}, R4{-0.5f, 0.5f, 0, 0}});
  }
}

// Key counts below, equal to and above K, for positions and rotations.
TEST(AnimationReader, KeyCountsAgainstKeyframeCount) {
  const P3 a{1, 1, 1}, b{2, 2, 2}, c{3, 3, 3}, d{4, 4, 4}, e{5, 5, 5};
  const R4 q{0.1f, 0, 0, 0}, s{0.2f, 0, 0, 0}, u{0.3f, 0, 0, 0}, v{0.4f, 0, 0, 0};
  struct Row {
    const char* what;
    std::size_t k;
    std::vector<P3> filePositions;
    std::vector<R4> fileRotations;
    std::size_t keptPositions, keptRotations;
    std::vector<P3> positions;
    std::vector<R4> rotations;
  };
  const P3 z3{0, 0, 0};
  const R4 z4{0, 0, 0, 0};
  const Row rows[] = {
      {"P = 2 < K = 5 repeats key 1", 5, {a, b}, {q, s, u, v, q}, 2, 5, {a, b, b, b, b}, {q, s, u, v, q}},
      {"R = 1 < K = 3", 3, {a, b, c}, {q}, 3, 1, {a, b, c}, {q, q, q}},
      {"equal counts", 3, {a, b, c}, {q, s, u}, 3, 3, {a, b, c}, {q, s, u}},
      {"P = 5 > K = 2 keeps the first two", 2, {a, b, c, d, e}, {q, s}, 2, 2, {a, b}, {q, s}},
      {"R = 4 > K = 1", 1, {a}, {q, s, u, v}, 1, 1, {a}, {q}},
      {"P = 0 and R = 0 leave zeros", 2, {}, {}, 0, 0, {z3, z3}, {z4, z4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TAnimation an = animation(1, row.k);
    TTrack tr;
    tr.positions = row.filePositions;
    tr.rotations = row.fileRotations;
    an.tracks = {tr};
    // A second animation behind it shows that the reading stayed in step.
    TAnimation next = animation(1, 1);
    next.name = "next";
    TTrack nt;
    nt.positions = {e};
    nt.rotations = {v};
    next.tracks = {nt};
    SectionRead r = readSection(withAnimations({an, next}), ONE_TRACK, 1);
    EXPECT_EQ(r.consumed, r.size);
    expectKept(r.model.animations[0].track(1), row.keptPositions, row.keptRotations);
    expectKeys(r.model.animations[0].track(1), row.positions, row.rotations);
    EXPECT_EQ(r.model.animations[1].name, "next");
    expectKeys(r.model.animations[1].track(1), {e}, {v});
  }
}

TEST(AnimationReader, AllZeroKeysCarryTheKeyBefore) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const P3 a{1, 2, 3}, b{4, 5, 6}, z{0, 0, 0}, partly{0, 5, 0}, negative{-0.0f, 0, -0.0f};
  const R4 q{0.5f, 0, 0, 0.5f}, zq{0, 0, 0, 0}, partlyQ{0, 0, 1, 0}, nanQ{nan, 0, 0, 0};
  TAnimation an = animation(1, 7);
  TTrack tr;
  // Key 0 all zero stays zero; runs take the last key before them; partly
  // zero keys, negative zeros and NaN behave as compared with 0.0.
  tr.positions = {z, a, z, z, b, partly, negative};
  tr.rotations = {zq, q, zq, partlyQ, zq, nanQ, zq};
  an.tracks = {tr};
  SectionRead r = readSection(withAnimations({an}), ONE_TRACK, 1);
  const TrackKeys t = r.model.animations[0].track(1);
  expectKept(t, 7, 7);
  TrackKeys firstFive = t;
  firstFive.positions = t.positions.first(5);
  firstFive.rotations = t.rotations.first(5);
  expectKeys(firstFive, {z, a, a, a, b}, {zq, q, q, partlyQ, partlyQ});
  EXPECT_EQ(t.positions[5][1], 5.0f);
  EXPECT_EQ(t.positions[6][1], 5.0f);  // took key 5's position
  EXPECT_EQ(t.positions[5][0], 0.0f);
  EXPECT_TRUE(std::isnan(t.rotations[5][0]));
  EXPECT_TRUE(std::isnan(t.rotations[6][0]));  // took key 5's rotation
}

TEST(AnimationReader, PackedNegativeZeroPositionCountsAsZero) {
  TAnimation an = animation(2, 4);
  TTrack tr;
  tr.packedPositions = {{0x0010, 0, 0}, {0xFFFF, 0x0020, 0xFFFF}, {0x0030, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}};
  tr.packedRotations = {{0x4000, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0x8000, 0, 0, 0}};
  an.tracks = {tr};
  SectionRead r = readSection(withAnimations({an}), ONE_TRACK, 1);
  const TrackKeys t = r.model.animations[0].track(1);
  // Key 1 is only partly zero and keeps its negative zeros.
  expectKept(t, 4, 4);
  EXPECT_TRUE(std::signbit(t.positions[1][0]));
  EXPECT_EQ(t.positions[1][1], 2.0f);
  // Key 3 decodes to (-0, -0, -0) and takes key 2's position.
  EXPECT_EQ(t.positions[3][0], 3.0f);
  EXPECT_FALSE(std::signbit(t.positions[3][1]));
  EXPECT_EQ(t.rotations[2][0], 0.5f);
  EXPECT_EQ(t.rotations[3][0], -1.0f);
}

// Slot count and the 22 bytes after the keyframes per profile.
TEST(AnimationReader, SlotsAndSkipPerProfile) {
  struct Row {
    std::uint16_t profile;
    std::uint16_t bones;
    std::size_t slots;  // tracks made; slots - 1 read from the file
    bool skips;
  };
  const Row rows[] = {
      {test::P_ROE, 3, 3, true},
      {test::P_TRON, 3, 3, true},
      {test::P_ROE, 1, 1, true},  // no node track read at all
      {test::P_ROE, 0, 0, true},  // no slot, not even the constant pose
      {test::P_CARMS, 3, 4, false},
      {test::P_ROE | test::P_VIEW, 3, 4, false},
      {test::P_TRON | test::P_VIEW, 0, 1, false},
      {test::P_CARMS | test::P_VIEW, 2, 3, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "profile " << row.profile << " bones " << row.bones);
    EXPECT_EQ(trackSlotCount(row.bones, row.profile), row.slots);
    TAnimation an = animation(1, 1);
    an.skipped22 = std::string(22, '\x7F');  // read as a count, these would run past the end
    for (std::size_t t = 1; t < row.slots; ++t) {
      TTrack tr;
      tr.positions = {P3{static_cast<float>(t), 0, 0}};
      tr.rotations = {R4{0, 0, 0, 1}};
      an.tracks.push_back(tr);
    }
    TAnimation second = an;
    second.name = "second";
    SectionRead r = readSection(withAnimations({an, second}), row.profile, row.bones);
    EXPECT_EQ(r.consumed, r.size);
    ByteWriter noSkip;
    test::writeAnimationSection(noSkip, withAnimations({an, second}), test::P_CARMS);
    EXPECT_EQ(r.size - noSkip.size(), row.skips ? 44u : 0u);
    const Animation& got = r.model.animations[1];
    EXPECT_EQ(got.name, "second");
    ASSERT_EQ(got.tracks.size(), row.slots);
    for (std::size_t t = 1; t < row.slots; ++t) EXPECT_EQ(got.track(t).key(0).position[0], static_cast<float>(t));
  }
}

// Without keyframes every track is read, keys beyond K included, and none is
// kept: no key of it is ever written.
TEST(AnimationReader, NoKeyframesStillReadsEveryCount) {
  TAnimation an = animation(1, 0);
  an.tracks = {TTrack{}, TTrack{}};  // u32 P = 0 and u32 R = 0 each
  an.tracks[1].positions = {P3{1, 2, 3}};
  an.tracks[1].rotations = {R4{0, 0, 0, 1}, R4{0, 1, 0, 0}};
  TAnimation kind0 = animation(0, 0);
  kind0.tracks = {TTrack{}, TTrack{}};  // one ignored byte each
  SectionRead r = readSection(withAnimations({an, kind0}), test::P_CARMS, 2);
  EXPECT_EQ(r.consumed, r.size);
  for (const Animation& a : r.model.animations) {
    EXPECT_TRUE(a.keyframes.empty());
    EXPECT_TRUE(a.tracks.empty());
  }
}

TEST(AnimationReader, NoAnimationsReadsTheLeadOnlyAndPrintsNames) {
  SectionRead none = readSection(TModel{}, test::P_ROE, 4);
  EXPECT_EQ(none.consumed, 4u);
  EXPECT_EQ(none.console, "=============================\nReading in Animations: ...\n");

  TAnimation idle = animation(1, 0);
  idle.name = "idle";
  TAnimation walk = idle;
  walk.name = "walk";
  SectionRead two = readSection(withAnimations({idle, walk}), test::P_ROE, 1);
  EXPECT_EQ(two.console, "=============================\nReading in Animations: ...\nidle\nwalk\n");
}

// Cut anywhere, the section either stops at the end of the file or returns
// with the end of file marked (a cut inside its very last read).
TEST(AnimationReader, EveryTruncationStopsCleanly) {
  TAnimation an = animation(2, 2);
  an.keyframes[0].value = "ab";
  TTrack tr;
  tr.packedPositions = {{1, 2, 3}, {4, 5, 6}};
  tr.packedRotations = {{1, 2, 3, 4}};
  an.tracks = {tr, tr};
  TModel t = withAnimations({an});
  ByteWriter w;
  test::writeAnimationSection(w, t, test::P_ROE);
  for (std::size_t cut = 0; cut < w.size(); ++cut) {
    Model model;
    model.boneCount = 3;
    model.animations.resize(1);
    Options options;
    options.profile = test::P_ROE;
    Console console(Console::Mode::Silent);
    ByteReader in(w.bytes.data(), cut);
    try {
      readAnimationSection(in, model, options, RunContext(), console);
      EXPECT_TRUE(in.endOfFile()) << "cut " << cut;
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.status(), EXIT_END_OF_FILE) << "cut " << cut;
    }
  }
}

// The keys that no file bytes back are capped at 2^25 over the model.
TEST(AnimationReader, NodeKeyTotalIsCapped) {
  struct Row {
    std::uint32_t secondK;
    int status;
  };
  // Two slots: the first animation takes 2 x 500 keys, the second asks for
  // exactly the rest (then runs out of file) or two more.
  const std::uint32_t rest = static_cast<std::uint32_t>((MAX_NODE_KEYS - 1000) / 2);
  const Row rows[] = {{rest, EXIT_END_OF_FILE}, {rest + 1, EXIT_INVALID_NUMBER}, {0xFFFFFFFFu, EXIT_INVALID_NUMBER}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.secondK);
    TAnimation first = animation(1, 500);
    first.tracks = {TTrack{}};
    TAnimation second = animation(1, 0);
    second.keyframeCount = row.secondK;  // no keyframe bytes follow
    Model model;
    model.boneCount = 1;
    model.animations.resize(2);
    ByteWriter w;
    test::writeAnimationSection(w, withAnimations({first, second}), test::P_CARMS);
    Options options;
    options.profile = test::P_CARMS;
    Console console(Console::Mode::Silent);
    ByteReader in(w.bytes.data(), w.size());
    try {
      readAnimationSection(in, model, options, RunContext(), console);
      ADD_FAILURE() << "no stop";
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.status(), row.status) << stop.where();
      if (row.status == EXIT_INVALID_NUMBER) {
        EXPECT_EQ(stop.message(), INVALID_NUMBER_MESSAGE) << stop.where();
      }
    }
  }
}

TEST(AnimationReader, DebugWritesTheOffsetsOfEachAnimation) {
  struct Row {
    std::uint16_t profile;
    const char* expected;
  };
  // Section: 4 lead bytes; record: 12 + 2 + 4 (name) + 12 + one keyframe of 6;
  // no node tracks with one bone under the Rubies profile.
  const Row rows[] = {
      {test::P_ROE, "\nPOS: 40\nPOS: 62\n\nPOS: 98\nPOS: 120\n"},
      {test::P_CARMS, "\nPOS: 40\nPOS: 40\n\nPOS: 112\nPOS: 112\n"},
  };
  for (const Row& row : rows) {
    test::TempDir dir;
    std::string input = dir.file("m.ltb");
    test::writeFile(input + "_Animations.txt", {'o', 'l', 'd'});
    TAnimation an = animation(1, 1);
    if (row.profile == test::P_CARMS) {
      TTrack tr;
      tr.positions = {P3{1, 2, 3}};
      tr.rotations = {R4{0, 0, 0, 1}};
      an.tracks = {tr};  // 4 + 12 + 4 + 16 bytes
    }
    ByteWriter w;
    test::writeAnimationSection(w, withAnimations({an, an}), row.profile);
    Model model;
    model.boneCount = 1;
    model.inputPath = input;
    model.animations.resize(2);
    Options options;
    options.profile = row.profile;
    options.debug = true;
    Console console(Console::Mode::Silent);
    ByteReader in(w.bytes.data(), w.size());
    readAnimationSection(in, model, options, RunContext(), console);
    EXPECT_EQ(test::readFile(input + "_Animations.txt"), row.expected);
  }
}

}  // namespace
}  // namespace korvex
