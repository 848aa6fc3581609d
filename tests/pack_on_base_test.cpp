// Packing on a base file (pack/on_base.h): every builder model that reads to
// its last byte packs from its unedited LTA, parsed back, to its own bytes
// under every section switch; an edit changes exactly the bytes of its value
// (a name of another length moves the bytes after it), and the result's LTA
// is the edited one; a structure other than the base's, and a value the
// base cannot hold, stop with status 2 naming the first difference.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gltf_files.h"
#include "lta/document.h"
#include "ltb/byte_reader.h"
#include "ltb/reader.h"
#include "model/ltb_format.h"
#include "model/ltb_places.h"
#include "pack/on_base.h"
#include "pack/pack_stop.h"
#include "parse/document.h"
#include "platform/console.h"
#include "support/example_model.h"
#include "support/golden.h"
#include "support/section_switches.h"
#include "text/sinks.h"

namespace korvex::test {
namespace {

struct Base {
  std::vector<std::uint8_t> bytes;
  Model model;
  LtbPlaces places;
  bool whole = false;  // read to its last byte
};

Base readBase(std::vector<std::uint8_t> bytes, const Options& options) {
  Base base;
  base.bytes = std::move(bytes);
  Console silent(Console::Mode::Silent);
  ByteReader in(base.bytes.data(), base.bytes.size());
  RunContext run;
  run.places = &base.places;
  readLtbBytes(in, base.model, options, run, silent);
  base.whole = !in.endOfFile() && in.position() == base.bytes.size();
  return base;
}

std::string ltaOf(const Model& model, const Options& options) {
  StringSink out;
  Console silent(Console::Mode::Silent);
  writeLtaDocument(out, model, options, RunContext(), silent);
  return out.text();
}

Model parsed(const Model& model, const Options& options) {
  return parseLtaDocument(ltaOf(model, options), "edited.lta", options);
}

std::vector<std::uint8_t> onBase(const Base& base, const Model& edited, const Options& options,
                                 std::vector<std::string>& warnings) {
  return packOnBase(base.bytes, base.model, base.places, edited, options, warnings);
}

Options optionsFor(std::uint16_t profile) {
  Options o;
  o.profile = profile;
  return o;
}

TEST(PackOnBase, AnUneditedLtaPacksToTheOriginalBytes) {
  std::size_t whole = 0;
  for (const GltfCase& c : packCases()) {
    const std::vector<std::uint8_t> original = buildLtb(c.model, c.profile);
    if (!readBase(original, optionsFor(c.profile)).whole) continue;
    ++whole;
    for (const Switches& s : SWITCHES) {
      SCOPED_TRACE(c.name + " " + s.name);
      Options options = optionsFor(c.profile);
      s.apply(options);
      const Base base = readBase(original, options);
      std::vector<std::string> warnings;
      EXPECT_TRUE(onBase(base, parsed(base.model, options), options, warnings) == original);
      EXPECT_TRUE(warnings.empty());
    }
  }
  EXPECT_GE(whole, packCases().size() - 2);
}

// One edit of the parsed example, and the bytes it changes in the base.
struct Edit {
  std::string name;
  std::uint16_t profile;
  std::function<void(Model&)> apply;
  // The range of the base's bytes that changes: [first, first + length);
  // a name's is its length field and bytes.
  std::function<std::size_t(const Base&)> first;
  std::size_t length;
  std::ptrdiff_t grows = 0;  // bytes the file gains
  bool warns = false;
};

// The edit tables' model: the example under its layout, or (a profile of
// 100 + K) the builder's model of compression K under -roe.
Base baseFor(const Edit& e) {
  if (e.profile < 100) return readBase(exampleFileFor(e.profile), optionsFor(e.profile));
  for (const GltfCase& c : builderCases()) {
    if (c.name == "compression " + std::to_string(e.profile - 100)) {
      return readBase(buildLtb(c.model, c.profile), optionsFor(c.profile));
    }
  }
  return {};
}

// The first component of the key at keyframe k of a track, and of every key
// after it with throughEnd (a part whose base stores fewer keys repeats its
// last).
void setKey(Model& m, std::size_t slot, std::size_t k, bool rotation, float v, bool throughEnd = false) {
  Animation& a = m.animations[0];
  const NodeTrack& t = a.tracks[slot];
  for (std::size_t i = k; i < (throughEnd ? a.keyframes.size() : k + 1); ++i) {
    if (rotation) {
      a.rotations[t.firstRotation + i][0] = v;
    } else {
      a.positions[t.firstPosition + i][0] = v;
    }
  }
}

// Where vertex i of mesh 0's LOD 0 lies: after its type words (the example's
// LOD has no header tail), in records of the size its layout gives.
std::size_t vertexRecord(const Base& b, std::size_t i) {
  const std::size_t at = b.places.meshes[0].lods[0].geometry;
  const auto word = [&](std::size_t o) {
    return std::uint32_t{b.bytes[o]} | std::uint32_t{b.bytes[o + 1]} << 8 | std::uint32_t{b.bytes[o + 2]} << 16 |
           std::uint32_t{b.bytes[o + 3]} << 24;
  };
  const std::uint32_t first = word(at);
  const VertexLayout layout = layoutFor(meshTypeOf(first, word(at + 4), P_ROE), first, 0, P_ROE);
  return at + 8 + i * recordBytes(layout);
}

// Where the first position or rotation key of slot 1's track of animation 0
// lies: after the track's byte (compression 0) or its part's count.
std::size_t firstKey(const Base& b, bool rotation) {
  const Animation& a = b.model.animations[0];
  const std::size_t start = b.places.animations[0].tracks[0];
  if (a.compression == 0) return start + 1 + (rotation ? a.keyframes.size() * 12 : 0);
  if (!rotation) return start + 4;
  const std::uint32_t positions = b.bytes[start] | b.bytes[start + 1] << 8;
  return start + 4 + positions * (a.compression == 2 ? 6 : 12) + 4;
}

std::vector<Edit> edits() {

  std::vector<Edit> table = {
      {"a vertex moved", P_ROE, [](Model& m) { m.meshes[0].lods[0].vertices[2].position[1] = 7.25f; },
       [](const Base& b) { return vertexRecord(b, 2) + 4; }, 4},
      {"a weight changed", P_ROE,
       [](Model& m) {
         Vertex& v = m.meshes[0].lods[0].vertices[1];
         v.weights[0] = 0.25f;
         v.weights[1] = 0.75f;
       },
       [](const Base& b) { return vertexRecord(b, 1) + 12; }, 8},
      {"a bone renamed, same length", P_ROE, [](Model& m) { m.bones[1].name[0] = 'X'; },
       [](const Base& b) { return b.places.bones[1] + 2; }, 1},
      {"a bone renamed, longer", P_ROE, [](Model& m) { m.bones[1].name += "_renamed"; },
       [](const Base& b) { return b.places.bones[1]; }, 2 + 5, 8},
      {"a bone renamed, shorter", P_ROE, [](Model& m) { m.bones[1].name.resize(1); },
       [](const Base& b) { return b.places.bones[1]; }, 2 + 5, -4},
      {"a socket moved", P_ROE, [](Model& m) { m.sockets[0].position[2] = -3.5f; },
       [](const Base& b) { return b.places.sockets[0] + 4 + 2 + b.model.sockets[0].name.size() + 8; }, 4},
      {"a keyframe string changed", P_ROE,
       [](Model& m) {
         std::string s(m.animations[0].keyframes.values[1]);
         s[0] = 'x';
         KeyframeList k;
         for (std::size_t i = 0; i < m.animations[0].keyframes.size(); ++i) {
           k.push_back(m.animations[0].keyframes.times[i], i == 1 ? std::string_view(s) : m.animations[0].keyframes.values[i]);
         }
         m.animations[0].keyframes = k;
       },
       [](const Base& b) { return b.places.animations[0].keyframes[1] + 6; }, 1},
  };
  // A key of each compression kind: plain floats, or the 16-bit values of
  // positions (kind 2) and rotations (kinds 2 and 3), at a value each holds
  // exactly and at one it does not.
  for (std::uint32_t kind : {0u, 1u, 2u, 3u, 4u}) {
    const bool packedPositions = kind == 2;
    const bool packedRotations = kind == 2 || kind == 3;
    const std::uint16_t model = static_cast<std::uint16_t>(100 + kind);
    const std::string n = "compression " + std::to_string(kind);
    table.push_back({n + " position", model, [](Model& m) { setKey(m, 1, 0, false, 1.5f); },
                     [](const Base& b) { return firstKey(b, false); },
                     packedPositions ? 2u : 4u});
    table.push_back({n + " rotation", model,
                     [packedRotations](Model& m) {
                       if (packedRotations) setKey(m, 1, 0, true, 0.5f, true);
                       if (!packedRotations) setKey(m, 1, 1, true, 0.5f);
                     },
                     [packedRotations](const Base& b) {
                       return firstKey(b, true) + (packedRotations ? 0 : 16);
                     },
                     packedRotations ? 2u : 4u});
    if (packedRotations) {
      table.push_back({n + " rotation between its values", model, [](Model& m) { setKey(m, 1, 0, true, 0.1f, true); },
                       [](const Base& b) { return firstKey(b, true); }, 2, 0,
                       true});
    }
  }
  return table;
}

TEST(PackOnBase, AnEditChangesTheBytesOfItsValueAlone) {
  for (const Edit& e : edits()) {
    SCOPED_TRACE(e.name);
    const Base base = baseFor(e);
    ASSERT_TRUE(base.whole);
    const Options options = optionsFor(e.profile >= 100 ? P_ROE : e.profile);
    Model edited = parsed(base.model, options);
    e.apply(edited);
    edited = parsed(edited, options);
    std::vector<std::string> warnings;
    const std::vector<std::uint8_t> out = onBase(base, edited, options, warnings);
    EXPECT_EQ(warnings.size(), e.warns ? 1u : 0u);
    for (const std::string& w : warnings) EXPECT_NE(w.find("keyframe 0 bone"), std::string::npos) << w;

    const std::size_t first = e.first(base);
    const std::size_t end = first + e.length;
    ASSERT_EQ(static_cast<std::ptrdiff_t>(out.size()), static_cast<std::ptrdiff_t>(base.bytes.size()) + e.grows);
    EXPECT_TRUE(std::equal(base.bytes.begin(), base.bytes.begin() + static_cast<std::ptrdiff_t>(first), out.begin()));
    EXPECT_TRUE(std::equal(base.bytes.begin() + static_cast<std::ptrdiff_t>(end), base.bytes.end(),
                           out.begin() + static_cast<std::ptrdiff_t>(end) + e.grows));
    if (e.grows == 0) {
      bool changed = false;
      for (std::size_t i = first; i < end; ++i) changed = changed || out[i] != base.bytes[i];
      EXPECT_TRUE(changed);
    }

    // The result reads to the edited LTA; a key between the packed values to
    // the nearest one.
    const Base back = readBase(out, options);
    ASSERT_TRUE(back.whole);
    if (!e.warns) {
      EXPECT_TRUE(sameText(ltaOf(back.model, options), ltaOf(edited, options)));
    } else {
      Model nearest = edited;
      setKey(nearest, 1, 0, true, 3277.0f / 32768.0f, true);
      EXPECT_TRUE(sameText(ltaOf(back.model, options), ltaOf(nearest, options)));
    }
  }
}

// Edits of every section, each under every layout: the result reads to the
// edited LTA, and a name of another length moves the file's end by its
// difference.
TEST(PackOnBase, EverySectionTakesItsEditsUnderEveryLayout) {
  struct SectionEdit {
    std::string name;
    std::function<void(Model&)> apply;
    std::ptrdiff_t grows;
  };
  const std::vector<SectionEdit> table = {
      {"the command string longer", [](Model& m) { m.commandString += " -x"; }, 3},
      {"the radius", [](Model& m) { m.globalRadius = 13.25f; }, 0},
      {"a mesh renamed", [](Model& m) { m.meshes[1].name = SharedName(m.meshes[1].name.str() + "2"); }, 1},
      {"a LOD distance", [](Model& m) { m.meshes[0].lodDistances[0] = 3.0f; }, 0},
      {"a normal and an index",
       [](Model& m) {
         m.meshes[0].lods[0].vertices[0].normal[0] = -1.0f;
         std::swap(m.meshes[0].lods[0].indices[0], m.meshes[0].lods[0].indices[1]);
       },
       0},
      {"a bone's matrix", [](Model& m) { m.bones[2].matrix[3] = 9.0f; }, 0},
      // Idle's plain floats: the zeros are stored with the smallest float
      // first, which the LTA writes as 0 (the reader would give all zeros the
      // key before).
      {"a key of zeros after one that differs",
       [](Model& m) {
         Animation& a = m.animations[0];
         const std::size_t first = a.tracks[a.tracks.size() - 1].firstPosition;
         a.positions[first] = {1.0f, 2.0f, 3.0f};
         a.positions[first + 1] = {0.0f, 0.0f, 0.0f};
       },
       0},
      {"a weight set's weight", [](Model& m) {
         if (!m.weightSets.empty()) {
           WeightSetList sets;
           for (std::size_t s = 0; s < m.weightSets.size(); ++s) {
             for (float w : m.weightSets.weights(s)) sets.addWeight(s == 0 ? w + 0.5f : w);
             sets.add(m.weightSets.name(s));
           }
           m.weightSets = sets;
         }
       }, 0},
      {"a child model renamed", [](Model& m) {
         StringList names;
         for (std::size_t i = 0; i < m.childModels.size(); ++i) names.push_back(i == 0 ? "Models\\leg.lta" : m.childModels[i]);
         m.childModels = names;
       }, 0},
      // Walk's binding record names it Walk_Fast, its section Walk: the
      // binding's name, which the reader takes, alone changes.
      {"an animation renamed", [](Model& m) { m.animations[1].name += "_slow"; }, 5},
      {"an animation's translation and dims",
       [](Model& m) {
         m.animations[0].translation[1] = 2.0f;
         m.animations[0].dims[2] = 4.0f;
       },
       0},
      {"a socket's parent and name", [](Model& m) {
         m.sockets[0].nodeIndex = 2;
         m.sockets[0].name = "Muzzle";
       }, 0},
  };
  for (std::uint16_t profile : LAYOUTS) {
    const Options options = optionsFor(profile);
    const Base base = readBase(exampleFileFor(profile), options);
    ASSERT_TRUE(base.whole);
    for (const SectionEdit& e : table) {
      SCOPED_TRACE(e.name + " " + layoutOptionWords(profile));
      Model edited = parsed(base.model, options);
      e.apply(edited);
      edited = parsed(edited, options);
      std::vector<std::string> warnings;
      const std::vector<std::uint8_t> out = onBase(base, edited, options, warnings);
      EXPECT_TRUE(warnings.empty());
      EXPECT_FALSE(out == base.bytes);
      const Base back = readBase(out, options);
      ASSERT_TRUE(back.whole);
      EXPECT_TRUE(sameText(ltaOf(back.model, options), ltaOf(edited, options)));
      if (e.name != "a socket's parent and name") {
        EXPECT_EQ(static_cast<std::ptrdiff_t>(out.size()), static_cast<std::ptrdiff_t>(base.bytes.size()) + e.grows);
      }
    }
  }
}

// A weight line whose bones its block does not hold gets the block's bones
// where every vertex of the block takes them; a line no block can give stops.
TEST(PackOnBase, AWeightLineTakesItsBlockWhereTheBlockCanHoldIt) {
  const Options options = optionsFor(P_ROE);
  const Base base = readBase(exampleFileFor(P_ROE), options);
  Model edited = parsed(base.model, options);
  for (Vertex& v : edited.meshes[0].lods[0].vertices) {
    if (v.boneIndices[0] != 0.0f) v.boneIndices[0] = 3.0f;
  }
  edited = parsed(edited, options);
  std::vector<std::string> warnings;
  const Base back = readBase(onBase(base, edited, options, warnings), options);
  EXPECT_TRUE(sameText(ltaOf(back.model, options), ltaOf(edited, options)));

  Model apart = parsed(base.model, options);
  apart.meshes[0].lods[0].vertices[0].boneIndices[0] = 200.0f;
  apart.meshes[0].lods[0].vertices[1].boneIndices[0] = 201.0f;
  apart = parsed(apart, options);
  try {
    onBase(base, apart, options, warnings);
    ADD_FAILURE() << "no stop";
  } catch (const PackStop& stop) {
    EXPECT_EQ(stop.status(), EXIT_INVALID_NUMBER);
    EXPECT_NE(stop.message().find("Cannot pack mesh 0 \"" + edited.meshes[0].name.str() + "\" LOD 0 vertex "),
              std::string::npos)
        << stop.message();
    EXPECT_TRUE(stop.message().ends_with("; packing without -base writes it")) << stop.message();
  }
}

TEST(PackOnBase, AStructureOtherThanTheBasesStops) {
  struct Case {
    std::string name;
    std::function<void(Model&)> apply;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a vertex more",
       [](Model& m) {
         MeshLod& l = m.meshes[0].lods[0];
         l.vertices.push_back(l.vertices.back());
       },
       "mesh 0 \"Body\" LOD 0: the LTA has 7 vertices where the base has 6"},
      {"a triangle less", [](Model& m) { m.meshes[0].lods[0].indices.resize(m.meshes[0].lods[0].indices.size() - 3); },
       "mesh 0 \"Body\" LOD 0: the LTA has 9 triangle corners where the base has 12"},
      {"a mesh less", [](Model& m) { m.meshes.pop_back(); }, "the header: the LTA has 1 meshes where the base has 2"},
      {"a socket less", [](Model& m) { m.sockets.pop_back(); }, "the header: the LTA has 1 sockets where the base has 2"},
      {"a keyframe more", [](Model& m) { m.animations[0].keyframes.push_back(900, ""); },
       "animation 0 \"Idle\": the LTA has 3 keyframes where the base has 2"},
      {"a child model less", [](Model& m) { m.childModels.resize(0); },
       "the header: the LTA has 0 child models where the base has 1"},
  };
  const Options options = optionsFor(P_ROE);
  const Base base = readBase(exampleFileFor(P_ROE), options);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model edited = parsed(base.model, options);
    c.apply(edited);
    std::vector<std::string> warnings;
    try {
      onBase(base, edited, options, warnings);
      ADD_FAILURE() << "no stop";
    } catch (const PackStop& stop) {
      EXPECT_EQ(stop.status(), EXIT_INVALID_NUMBER);
      EXPECT_EQ(stop.message(), "Cannot pack " + c.message + "; packing without -base writes it");
    }
  }
}

}  // namespace
}  // namespace korvex::test
