// The writers' check of a model (model/model_check): it stops on exactly the
// models whose LTA document stops, so that the .glb, which takes the check
// before it writes, is written for no model the LTA run refuses and refused
// for none it writes.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/guard.h"
#include "lta/document.h"
#include "ltb/byte_reader.h"
#include "ltb/reader.h"
#include "model/model_check.h"
#include "platform/console.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/read_ltb.h"
#include "text/sinks.h"

namespace korvex::test {
namespace {

// The status each way ends with: the check, and the whole LTA document
// written into a sink that discards it (-1: no stop).
struct Outcome {
  int check = -1;
  int writer = -1;
};

int statusOf(const std::optional<Stop>& stop) { return stop ? stop->status() : -1; }

Outcome outcomeOf(const Model& model, const Options& options) {
  Outcome o;
  o.check = statusOf(runGuarded([&] { checkModel(model, options); }));
  o.writer = statusOf(runGuarded([&] {
    DiscardSink discard;
    Console silent(Console::Mode::Silent);
    writeLtaDocument(discard, model, options, RunContext(), silent);
  }));
  return o;
}

Options optionsFor(std::uint16_t profile) {
  Options o;
  o.profile = profile;
  return o;
}

TEST(ModelCheck, StopsOnEachWayTheLtaWriterStops) {
  const Model example = *readLtb(exampleFileFor(P_ROE), optionsFor(P_ROE));
  ASSERT_FALSE(example.animations.empty());
  ASSERT_FALSE(example.animations[0].keyframes.empty());
  Options noAnims = optionsFor(P_ROE);
  noAnims.withAnims = false;
  Options noLods = optionsFor(P_ROE);
  noLods.withLods = false;
  const struct Case {
    const char* what;
    std::function<void(Model&)> change;
    Options options;
    int status;
  } cases[] = {
      {"the example", [](Model&) {}, optionsFor(P_ROE), -1},
      {"child counts past the bones", [](Model& m) { m.bones[0].childCount = 1000; }, optionsFor(P_ROE),
       EXIT_INVALID_NUMBER},
      {"no bone at all", [](Model& m) { m.bones.clear(); }, noAnims, EXIT_INVALID_NUMBER},
      {"a chain deeper than the limit",
       [](Model& m) {
         m.bones.assign(MAX_NODE_DEPTH + 1, m.bones[0]);
         for (Bone& b : m.bones) b.childCount = 1;
         m.bones.back().childCount = 0;
       },
       noAnims, EXIT_INVALID_NUMBER},
      {"a LOD without its distance", [](Model& m) { m.meshes[0].lodDistances.clear(); }, optionsFor(P_ROE),
       EXIT_INVALID_NUMBER},
      {"LODs past the first without distances, written without LODs",
       [](Model& m) { m.meshes[0].lodDistances.resize(1); }, noLods, -1},
      {"an animation without the track of a bone", [](Model& m) { m.animations[0].tracks.pop_back(); },
       optionsFor(P_ROE), EXIT_INVALID_NUMBER},
      {"the same, without animations", [](Model& m) { m.animations[0].tracks.pop_back(); }, noAnims, -1},
      {"a track naming keys past the model's", [](Model& m) { m.animations[0].positions.clear(); },
       optionsFor(P_ROE), EXIT_INVALID_NUMBER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model model = example;
    c.change(model);
    const Outcome o = outcomeOf(model, c.options);
    EXPECT_EQ(o.check, c.status);
    EXPECT_EQ(o.writer, c.status);
  }
}

// Every byte of the example set to 0 and 0xFF and moved one up and one down,
// read under the layout it is laid out for and its view model, written whole
// and without LODs: wherever the reading gets through, the check and the
// writer agree.
TEST(ModelCheck, AgreesWithTheLtaWriterOnEveryChangedByte) {
  int stopped = 0;
  int written = 0;
  for (std::uint16_t profile : {P_ROE, P_CARMS}) {
    const std::vector<std::uint8_t> plain = exampleFileFor(profile);
    for (std::size_t n = 0; n < plain.size(); ++n) {
      const std::uint8_t was = plain[n];
      for (std::uint8_t value : {std::uint8_t{0}, std::uint8_t{0xFF}, static_cast<std::uint8_t>(was + 1),
                                 static_cast<std::uint8_t>(was - 1)}) {
        if (value == was) continue;
        std::vector<std::uint8_t> bytes = plain;
        bytes[n] = value;
        for (std::uint16_t read : {profile, static_cast<std::uint16_t>(profile | P_VIEW)}) {
          for (bool lods : {true, false}) {
            Options options = optionsFor(read);
            options.withLods = lods;
            const std::optional<Model> model = readLtb(bytes, options);
            if (!model) continue;
            const Outcome o = outcomeOf(*model, options);
            EXPECT_EQ(o.check, o.writer) << "byte " << n << " = " << int{value} << " under " << read
                                         << (lods ? "" : " without LODs");
            ++(o.writer < 0 ? written : stopped);
          }
        }
      }
    }
  }
  EXPECT_GT(stopped, 0);
  EXPECT_GT(written, 0);
  RecordProperty("stopped", stopped);
}

}  // namespace
}  // namespace korvex::test
