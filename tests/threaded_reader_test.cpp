// Reading a model on threads (large LODs and node tracks decoded while the
// reader goes on) must give the model that one thread reads: the same
// vertices, indices, UVs and tracks, the same console text, and wherever the
// file ends, the same stop and the same counts.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/convert.h"
#include "app/guard.h"
#include "lta/text_sink.h"
#include "ltb/decode_queue.h"
#include "ltb/header.h"
#include "ltb/input.h"
#include "platform/console.h"
#include "support/ltb_builder.h"
#include "support/run_korvex.h"

namespace korvex {
namespace {

using test::P_CARMS;
using test::P_ROE;

// Vertices that differ from one to the next, with runs of zero weights (which
// repeat the weights before) and weight blocks that overlap.
test::TLod lodOf(std::uint32_t typeF, std::uint32_t typeS, std::size_t vertices, std::uint32_t seed) {
  test::TLod lod = test::simpleLod(typeS, vertices, vertices / 2 + 7);
  lod.typeF = typeF;
  for (std::size_t i = 0; i < lod.vertices.size(); ++i) {
    test::TVertex& v = lod.vertices[i];
    const float f = static_cast<float>(i * 7 + seed);
    v.normal[0] = f / 3.0f;
    v.normal[2] = -f;
    if (i % 5 != 3) {
      v.weights[0] = 0.5f;
      v.weights[1] = f / 1000.0f;
    }
    v.extra = {f + 0.25f};
  }
  for (std::int16_t b = 0; b < 12; ++b) {
    test::TWeightBlock block;
    block.start = static_cast<std::int16_t>(b * 150 - 40);
    block.count = 400;
    block.bones[0] = static_cast<std::uint8_t>(b);
    block.bones[1] = static_cast<std::uint8_t>(b + seed);
    lod.blocks.push_back(block);
  }
  lod.trailer = "tail";
  lod.bone = static_cast<std::uint8_t>(seed);
  return lod;
}

std::array<float, 3> position(std::uint32_t k, std::uint32_t t) {
  return {static_cast<float>(k) * 0.5f, static_cast<float>(t), k % 9 == 4 ? 0.0f : 1.0f};
}

std::array<float, 4> rotation(std::uint32_t k, std::uint32_t t) {
  // Some keys all zero: they take the key before.
  if (k % 11 == 5) return {0.0f, 0.0f, 0.0f, 0.0f};
  return {0.1f * static_cast<float>(t), 0.0f, static_cast<float>(k) / 400.0f, 0.9f};
}

// An animation of every node-track kind, each large enough to be decoded on
// a thread; some tracks give fewer keys than the keyframes, some more.
test::TAnimation animationOf(std::uint32_t compression, std::uint32_t keys, std::size_t tracks) {
  test::TAnimation a;
  a.name = "Kind" + std::to_string(compression);
  a.compression = compression;
  // The last keyframe has a value, so that a file cut inside it runs short in
  // the read just before the tracks.
  for (std::uint32_t k = 0; k < keys; ++k) a.keyframes.push_back({k * 33, k % 40 == 0 || k + 1 == keys ? "cue" : ""});
  for (std::uint32_t t = 0; t < tracks; ++t) {
    test::TTrack track;
    const std::uint32_t given = compression == 0 ? keys : t == 1 ? keys / 3 : t == 2 ? keys + 17 : keys;
    for (std::uint32_t k = 0; k < given; ++k) {
      std::array<float, 3> p = position(k, t);
      std::array<float, 4> r = rotation(k, t);
      auto pack = [](float v) { return static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 1000.0f)); };
      if (compression == 2) {
        track.packedPositions.push_back({pack(p[0]), pack(p[1]), pack(p[2])});
      } else {
        track.positions.push_back(p);
      }
      if (compression == 2 || compression == 3) {
        track.packedRotations.push_back({pack(r[0]), pack(r[1]), pack(r[2]), pack(r[3])});
      } else {
        track.rotations.push_back(r);
      }
    }
    a.tracks.push_back(track);
  }
  return a;
}

// Every vertex layout and every track kind, each stretch above the size that
// is decoded on a thread, with small ones between them that are not.
test::TModel modelOfEveryKind(std::uint16_t profile) {
  test::TModel m;
  m.version = (profile & P_CARMS) != 0 ? 25 : 24;
  const std::uint32_t types[][2] = {{1, 1}, {4, 2}, {1, 2}, {1, 3}, {1, 4}, {3, 1}};
  std::uint32_t seed = 1;
  for (const auto& type : types) {
    test::TMesh mesh;
    mesh.name = "Mesh" + std::to_string(seed);
    mesh.lods = {lodOf(type[0], type[1], 1800, seed), lodOf(type[0], type[1], 40, seed + 1)};
    m.meshes.push_back(mesh);
    ++seed;
  }
  const std::size_t bones = 9;
  m.bones.push_back(test::bone("root", bones - 1));
  for (std::size_t b = 1; b < bones; ++b) m.bones.push_back(test::bone("b" + std::to_string(b), 0));
  const std::uint32_t slots = test::trackSlots(static_cast<std::uint16_t>(bones), profile);
  for (std::uint32_t compression : {0u, 1u, 2u, 3u, 4u}) {
    m.animations.push_back(animationOf(compression, 420, slots - 1));
    m.animations.push_back(animationOf(compression, 3, slots - 1));  // small: read in turn
  }
  for (const test::TAnimation& a : m.animations) m.bindings.push_back({a.name, {1, 2, 3}, {4, 5, 6}});
  return m;
}

// What a model holds, byte for byte, as far as the reading gives it.
std::string contents(const Model& model) {
  std::string s;
  auto bytes = [&s](const void* data, std::size_t n) { s.append(static_cast<const char*>(data), n); };
  for (const Mesh& mesh : model.meshes) {
    s += "mesh " + mesh.name.str() + " " + std::to_string(mesh.lods.size()) + "\n";
    for (const MeshLod& lod : mesh.lods) {
      s += std::to_string(lod.vertices.size()) + " " + std::to_string(lod.indices.size()) + " " +
           std::to_string(lod.uvs.size()) + " " + std::to_string(lod.vertices.capacity()) + "\n";
      for (const Vertex& v : lod.vertices) {
        bytes(v.position, sizeof v.position);
        bytes(v.normal, sizeof v.normal);
        bytes(v.weights, sizeof v.weights);
        bytes(v.boneIndices, sizeof v.boneIndices);
      }
      bytes(lod.indices.data(), lod.indices.size() * sizeof lod.indices[0]);
      for (const Uv& uv : lod.uvs) {
        bytes(&uv.u, sizeof uv.u);
        bytes(&uv.v, sizeof uv.v);
      }
    }
  }
  for (const Animation& a : model.animations) {
    s += "animation " + a.name + " " + std::to_string(a.keyframes.size()) + " " + std::to_string(a.tracks.size()) +
         "\n";
    for (std::size_t i = 0; i < a.tracks.size(); ++i) {
      const TrackKeys t = a.track(i);
      s += std::to_string(t.positions.size()) + " " + std::to_string(t.rotations.size()) + "\n";
      bytes(t.positions.data(), t.positions.size() * sizeof t.positions[0]);
      bytes(t.rotations.data(), t.rotations.size() * sizeof t.rotations[0]);
    }
  }
  return s;
}

// Where the keyframes of animation a end in the file of m (before the 22
// bytes that some profiles skip): the files made with the animations before
// a, then a's own header and keyframes.
std::size_t keyframesEnd(test::TModel m, std::uint16_t profile, std::size_t a) {
  const test::TAnimation animation = m.animations[a];
  m.animations.resize(a);
  m.endAfter = test::EndAfter::Animations;
  std::size_t end = test::buildLtb(m, profile).size();
  if (a == 0) end += 4;  // the section's leading u32
  end += 12 + 2 + animation.name.size() + 12;
  for (const test::TKeyframe& k : animation.keyframes) end += 6 + k.value.size();
  return end;
}

struct Read {
  std::string contents;
  std::string console;
  int status = 0;
  bool endOfFile = false;
};

Read readOn(const std::vector<std::uint8_t>& bytes, std::uint16_t profile, unsigned threads) {
  Options options;
  options.profile = profile;
  options.writerThreads = threads;
  Model model;
  Console console(Console::Mode::Capture);
  ByteReader in(bytes.data(), bytes.size());
  std::optional<Stop> stop = runGuarded([&] { readLtbBytes(in, model, options, console); });
  Read r;
  r.contents = contents(model);
  r.console = console.captured();
  r.status = stop ? stop->status() : 0;
  r.endOfFile = in.endOfFile();
  return r;
}

TEST(ThreadedReader, ReadsTheSameModelAsOneThreadWhereverTheFileEnds) {
  for (std::uint16_t profile : {P_ROE, P_CARMS}) {
    const std::vector<std::uint8_t> whole = test::buildLtb(modelOfEveryKind(profile), profile);
    // The smallest large stretches: 1,800 records of 32 bytes, 8 tracks of
    // 420 packed keys.
    ASSERT_GE(1800 * 32, MIN_DEFERRED_BYTES);
    ASSERT_GE(8 * (8 + 420 * 14), MIN_DEFERRED_BYTES);
    // The whole file, then cuts through every part of it: inside a stretch
    // that is decoded on a thread, in the bone data after one, in the counts
    // of a track, just past a stretch.
    std::vector<std::size_t> ends = {whole.size()};
    for (std::size_t end = 97; end < whole.size(); end += whole.size() / 61) ends.push_back(end);
    // Inside the last keyframe of large animations of track kinds 0, 1 and 2,
    // and inside their first track: the read that runs short comes just
    // before the tracks.
    for (std::size_t a : {0, 2, 4}) {
      const std::size_t end = keyframesEnd(modelOfEveryKind(profile), profile, a);
      ends.insert(ends.end(), {end - 1, end + 1});
    }
    const Read full = readOn(whole, profile, 1);
    ASSERT_EQ(full.status, 0);
    for (std::size_t end : ends) {
      const std::vector<std::uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(end));
      const Read one = readOn(bytes, profile, 1);
      for (unsigned threads : {2u, 5u}) {
        const Read many = readOn(bytes, profile, threads);
        const std::string where = "profile " + std::to_string(profile) + ", " + std::to_string(end) + " of " +
                                  std::to_string(whole.size()) + " bytes, " + std::to_string(threads) + " threads";
        EXPECT_EQ(many.status, one.status) << where;
        EXPECT_EQ(many.endOfFile, one.endOfFile) << where;
        EXPECT_EQ(many.console, one.console) << where;
        EXPECT_TRUE(many.contents == one.contents) << where;
      }
    }
  }
}

// The file reader goes through a window of the file: stretches that cross its
// edges, read by the real program with one thread and with several, give the
// same LTA file and console, whole and cut short.
TEST(ThreadedReader, TheProgramWritesTheSameOnOneThreadAndOnMany) {
  test::TempDir dir;
  test::TModel source = modelOfEveryKind(P_ROE);
  for (int copy = 0; copy < 4; ++copy) {
    for (std::size_t m = 0; m < 6; ++m) {
      test::TMesh mesh = source.meshes[m];
      mesh.name += "_" + std::to_string(copy);
      source.meshes.push_back(mesh);
    }
  }
  const std::vector<std::uint8_t> whole = test::buildLtb(source, P_ROE);
  ASSERT_GT(whole.size(), std::size_t{2} << 20);  // the window moves twice
  for (std::size_t end : {whole.size(), whole.size() * 2 / 5, whole.size() - 50}) {
    const std::string input = dir.file("model.ltb");
    test::writeFile(input, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(end)));
    const test::RunResult one = test::runBinary({input, "-roe", "-jobs", "1", "-o", dir.file("one.lta")});
    const test::RunResult many = test::runBinary({input, "-roe", "-jobs", "6", "-o", dir.file("many.lta")});
    const std::string where = std::to_string(end) + " of " + std::to_string(whole.size()) + " bytes";
    EXPECT_EQ(many.status, one.status) << where;
    std::string oneOut = one.out;
    std::string manyOut = many.out;
    const std::string::size_type at = oneOut.find("one.lta");
    if (at != std::string::npos) oneOut.replace(at, 3, "many");
    EXPECT_EQ(manyOut, oneOut) << where;
    EXPECT_EQ(test::fileExists(dir.file("many.lta")), test::fileExists(dir.file("one.lta"))) << where;
    if (test::fileExists(dir.file("one.lta"))) {
      EXPECT_TRUE(test::readFile(dir.file("many.lta")) == test::readFile(dir.file("one.lta"))) << where;
    }
    std::remove(dir.file("one.lta").c_str());
    std::remove(dir.file("many.lta").c_str());
  }
}

}  // namespace
}  // namespace korvex
