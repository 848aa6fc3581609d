// The LTA parser against the writer: every document korvex writes of the
// builder's models parses into a model that writes the same text, under every
// layout and section switch; its faults stop with their line and column; the
// numbers a person types read as the float nearest them.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_entry.h"
#include "lta/document.h"
#include "lta/memory_sink.h"
#include "lta/progress.h"
#include "ltb/byte_reader.h"
#include "ltb/reader.h"
#include "model/layouts.h"
#include "parse/deformer.h"
#include "parse/document.h"
#include "parse/numbers.h"
#include "platform/console.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/read_ltb.h"
#include "support/section_switches.h"
#include "text/number_format.h"

namespace korvex {
namespace {

using test::P_CARMS;
using test::P_ROE;
using test::P_TRON;
using test::P_VIEW;

std::string written(const Model& model, const Options& options, bool crlf = false) {
  StringSink sink(crlf);
  SilentProgress silent;
  RunContext run;
  run.writerThreads = 1;
  writeLtaDocument(sink, model, options, run, silent);
  return sink.text();
}

// The stop of parsing text, or none.
std::optional<Stop> parseStop(std::string_view text, const Options& options) {
  try {
    (void)parseLtaDocument(text, "m.lta", options);
  } catch (const Stop& stop) {
    return stop;
  }
  return std::nullopt;
}

// Feeds a document a few bytes at a time, so that every token meets the
// edge of the window at some point.
class TrickleSource : public LtaSource {
 public:
  TrickleSource(std::string_view text, std::size_t step) : text_(text), step_(step) {}
  std::size_t read(char* to, std::size_t size) override {
    const std::size_t n = std::min({size, step_, text_.size() - at_});
    std::memcpy(to, text_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string_view text_;
  std::size_t step_;
  std::size_t at_ = 0;
};

using test::LAYOUTS;
using test::SWITCHES;
using test::Switches;

// The document of the file under options parses into a model that writes it
// again, byte for byte; returns whether the file converts at all.
bool expectRoundTrip(const std::vector<std::uint8_t>& file, const Options& options, const std::string& what) {
  const std::optional<Model> model = test::readLtb(file, options);
  if (!model) return false;
  std::string text;
  try {
    text = written(*model, options);
  } catch (const Stop&) {
    return false;  // a model the writer stops on has no document
  }
  try {
    const Model parsed = parseLtaDocument(text, "m.lta", options);
    const std::string again = written(parsed, options);
    EXPECT_TRUE(again == text) << what << ": the text differs (" << again.size() << " against " << text.size()
                               << " bytes) from byte "
                               << std::distance(text.begin(), std::mismatch(text.begin(), text.end(), again.begin(),
                                                                            again.end()).first);
  } catch (const Stop& stop) {
    ADD_FAILURE() << what << ": " << stop.message() << " (raised at " << stop.where() << ")";
  }
  return true;
}

std::vector<std::uint8_t> fileFor(test::TModel m, std::uint16_t profile) {
  m.version = test::versionFor(profile);
  const std::uint32_t slots = test::trackSlots(static_cast<std::uint16_t>(m.bones.size()), profile);
  for (test::TAnimation& a : m.animations) {
    if (!a.tracks.empty()) a.tracks.resize(slots - 1, a.tracks.front());
  }
  return test::buildLtb(m, profile);
}

// The example with names of every byte the writer copies unescaped: quotes
// inside, a line end, a zero byte, parentheses, a blank at either end.
test::TModel exampleWithOddNames() {
  test::TModel m = test::exampleModel();
  m.bones[1].name = "Sp\"ine";
  m.bones[2].name = std::string("He\0ad", 5);
  m.bones[3].name = " Arm(1)\n";
  m.meshes[0].name = "Bo\"dy\"x";
  m.commandString = "a \"quoted\"word\r\n";
  m.animations[0].name = "(Idle)";
  m.animations[0].keyframes[0].value = "\"\"";
  m.sockets[0].name = "";
  m.childModels = {"", "x", "Models\\arm.ltb"};
  m.weightSets[0].name = std::string("Up\0per", 6);
  m.bindings[0].name = m.animations[0].name;
  return m;
}

TEST(LtaParse, EveryDocumentOfTheBuilderModelsWritesItselfAgain) {
  const struct {
    const char* name;
    test::TModel model;
  } models[] = {
      {"example", test::exampleModel()},
      {"house", test::houseModel()},
      {"odd names", exampleWithOddNames()},
  };
  for (const auto& source : models) {
    for (std::uint16_t profile : LAYOUTS) {
      const std::vector<std::uint8_t> file = fileFor(source.model, profile);
      for (const Switches& s : SWITCHES) {
        Options options;
        options.profile = profile;
        s.apply(options);
        EXPECT_TRUE(expectRoundTrip(file, options,
                                    std::string(source.name) + ", profile " + std::to_string(profile) + ", " + s.name))
            << source.name << " does not convert under profile " << profile << ", " << s.name;
      }
    }
  }
}

// Floats at the edges of the writer's text: NaN of either sign, infinities,
// -0, values just under a rounding step, the largest and smallest floats.
TEST(LtaParse, EveryFloatOfTheTextComesBack) {
  const float edges[] = {std::numeric_limits<float>::quiet_NaN(),
                         -std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         -0.0f,
                         std::numeric_limits<float>::denorm_min(),
                         4.9999997e-7f,
                         0.99999994f,
                         0.9999996f,
                         1.0000001f,
                         16777217.0f,
                         std::numeric_limits<float>::max(),
                         -std::numeric_limits<float>::max()};
  for (float x : edges) {
    Options options;
    options.profile = test::EXAMPLE_PROFILE;
    EXPECT_TRUE(expectRoundTrip(test::buildLtb(test::exampleWithEveryFloat(x), options.profile), options,
                                "every float " + std::to_string(x)));
  }
}

std::vector<std::vector<std::uint8_t>> ltaSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(KORVEX_SOURCE_DIR) + "/fuzz/lta_corpus")) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return seeds;
}

// The LTA seeds are the documents of the LTB seeds, which reach every
// section, mesh type and compression kind of the reader: each parses into a
// model that writes it again, and passes the fuzz target's own check.
TEST(LtaParse, EveryFuzzSeedWritesItselfAgain) {
  const std::vector<std::vector<std::uint8_t>> seeds = ltaSeeds();
  ASSERT_GT(seeds.size(), 30u);
  for (const std::vector<std::uint8_t>& seed : seeds) {
    ASSERT_GT(seed.size(), 2u);
    const Options options = fuzzParseOptions(seed[0], seed[1]);
    const std::string text(seed.begin() + 2, seed.end());
    EXPECT_TRUE(written(parseLtaDocument(text, "seed.lta", options), options) == text)
        << "layout byte " << int{seed[0]} << ", switches " << int{seed[1]};
    EXPECT_EQ(fuzzParseInput(seed.data(), seed.size()), EXIT_OK);
  }
}

// The example's seed with bytes changed all over: each ends in a model or a
// stop of the model's status, and what parses comes back (the fuzz target
// aborts when it does not).
TEST(LtaParse, ChangedBytesEndInAModelOrAStop) {
  const std::vector<std::uint8_t> ltb = test::buildLtb(test::exampleModel(), test::EXAMPLE_PROFILE);
  const std::vector<std::uint8_t> seed = ltaFuzzSeed(ltb, 0, 0);
  ASSERT_FALSE(seed.empty());
  for (std::size_t i = 2; i < seed.size(); i += 11) {
    for (std::uint8_t b : {std::uint8_t{'('}, std::uint8_t{')'}, std::uint8_t{'"'}, std::uint8_t{' '}, std::uint8_t{'7'}}) {
      std::vector<std::uint8_t> changed = seed;
      changed[i] = b;
      const int status = fuzzParseInput(changed.data(), changed.size());
      EXPECT_TRUE(status == EXIT_OK || status == EXIT_INVALID_NUMBER) << "byte " << i << ": status " << status;
    }
  }
}

// The document read through a window, a few bytes at a time, and with CR LF
// line ends, gives the model of the document in memory.
TEST(LtaParse, WindowsAndLineEndsGiveTheSameModel) {
  Options options;
  options.profile = test::EXAMPLE_PROFILE;
  const std::optional<Model> model = test::readLtb(test::buildLtb(exampleWithOddNames(), options.profile), options);
  ASSERT_TRUE(model);
  const std::string text = written(*model, options);
  for (std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    TrickleSource source(text, step);
    EXPECT_TRUE(written(parseLtaSource(source, "m.lta", options), options) == text) << "steps of " << step;
  }
  // Names with line ends of their own, stored as CR LF like every other.
  const std::string crlf = written(*model, options, true);
  ASSERT_NE(crlf, text);
  EXPECT_TRUE(written(parseLtaDocument(crlf, "m.lta", options), options, true) == crlf);
}

// A document of many windows: the bytes not yet read move to the window's
// start again and again, tokens and long names at its edges included.
TEST(LtaParse, ADocumentLargerThanItsWindowGivesTheSameModel) {
  test::TModel big = exampleWithOddNames();
  test::TMesh mesh;
  mesh.name = std::string(MAX_NAME_BYTES, 'n');
  mesh.lods = {test::simpleLod(1, 20000, 30000), test::simpleLod(1, 2000, 3000)};
  big.meshes.push_back(mesh);
  Options options;
  options.profile = test::EXAMPLE_PROFILE;
  const std::optional<Model> model = test::readLtb(test::buildLtb(big, options.profile), options);
  ASSERT_TRUE(model);
  const std::string text = written(*model, options);
  ASSERT_GT(text.size(), 8 * LtaTokens::MIN_WINDOW_BYTES);
  for (std::size_t step : {std::size_t{4099}, std::size_t{1} << 20}) {
    TrickleSource source(text, step);
    EXPECT_TRUE(written(parseLtaSource(source, "m.lta", options, LtaTokens::MIN_WINDOW_BYTES), options) == text)
        << "steps of " << step;
  }
}

// Every float's text reads back as the float nearest it, which prints as the
// same text: a sweep over the float bits, every sign and exponent.
TEST(LtaParse, TheNearestFloatPrintsAsTheSameText) {
  char text[NUMBER_BUFFER];
  char again[NUMBER_BUFFER];
  for (std::uint64_t b = 0; b <= 0xFFFFFFFFu; b += 9973) {
    const std::uint32_t bits = static_cast<std::uint32_t>(b);
    float f;
    std::memcpy(&f, &bits, 4);
    const std::string_view s(text, static_cast<std::size_t>(formatFixed6(f, text) - text));
    float back = 0.0f;
    ASSERT_EQ(readF32(s, back), NumberRead::Ok) << s;
    const std::string_view t(again, static_cast<std::size_t>(formatFixed6(back, again) - again));
    ASSERT_EQ(s, t) << "bits " << bits;
  }
}

// Six-decimal texts of any digits, most of them no float's text: each reads
// as std::from_chars reads it, the exact nearest float.
TEST(LtaParse, SixDecimalTextsReadAsFromChars) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 200000; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const std::uint64_t digits = (state >> 11) % (i % 2 == 0 ? 10000000ull : 1000000000000000ull);
    std::string text = std::to_string(digits);
    if (text.size() < 7) text.insert(0, 7 - text.size(), '0');
    text.insert(text.size() - 6, 1, '.');
    float fast = 0.0f;
    float exact = 0.0f;
    ASSERT_EQ(readF32(text, fast), NumberRead::Ok) << text;
    std::from_chars(text.data(), text.data() + text.size(), exact);
    ASSERT_EQ(std::memcmp(&fast, &exact, 4), 0) << text;
  }
}

TEST(LtaParse, HandTypedNumbersReadAsTheNearestFloat) {
  const struct {
    const char* text;
    NumberRead result;
    float value;
  } rows[] = {
      {"1", NumberRead::Ok, 1.0f},
      {"1.0", NumberRead::Ok, 1.0f},
      {"+2", NumberRead::Ok, 2.0f},
      {"-0.5e-3", NumberRead::Ok, -0.0005f},
      {".25", NumberRead::Ok, 0.25f},
      {"5.", NumberRead::Ok, 5.0f},
      {"1E3", NumberRead::Ok, 1000.0f},
      {"0.1", NumberRead::Ok, 0.1f},
      {"16777217", NumberRead::Ok, 16777216.0f},  // halfway: to the even float
      {"1e-50", NumberRead::Ok, 0.0f},
      {"inf", NumberRead::Ok, std::numeric_limits<float>::infinity()},
      {"-Infinity", NumberRead::Ok, -std::numeric_limits<float>::infinity()},
      {"1e39", NumberRead::OutOfRange, 0.0f},
      {"-1e400", NumberRead::OutOfRange, 0.0f},
      {"", NumberRead::NotANumber, 0.0f},
      {"-", NumberRead::NotANumber, 0.0f},
      {"--1", NumberRead::NotANumber, 0.0f},
      {"1.0f", NumberRead::NotANumber, 0.0f},
      {"0x10", NumberRead::NotANumber, 0.0f},
      {"e5", NumberRead::NotANumber, 0.0f},
      {"1,5", NumberRead::NotANumber, 0.0f},
  };
  for (const auto& row : rows) {
    float v = 0.0f;
    ASSERT_EQ(readF32(row.text, v), row.result) << row.text;
    if (row.result == NumberRead::Ok) {
      EXPECT_EQ(v, row.value) << row.text;
    }
  }
  float v = 0.0f;
  ASSERT_EQ(readF32("-nan", v), NumberRead::Ok);
  EXPECT_TRUE(std::isnan(v) && std::signbit(v));
  ASSERT_EQ(readF32("NaN", v), NumberRead::Ok);
  EXPECT_TRUE(std::isnan(v) && !std::signbit(v));
  // A hand-typed document: numbers in every form, one line, blanks anywhere.
  const std::string typed =
      "(lt-model-0(on-load-cmds((anim-bindings((anim-binding(name \"A\")(dims(1 2.5 -3e0))(translation(0 0 0))"
      "(interp-time +200))))(set-node-flags((\"R\" 0)))(set-command-string \"\")(lod-groups())"
      "(set-global-radius 1)(add-node-obb-list())(add-childmodels())(anim-weightsets())))"
      "(hierarchy(children((transform \"R\"(matrix((1 0 0 0)(0 1 0 0)(0 0 1 0)(0 0 0 1)))))))"
      "(tools-info((compile-options((compression-type 2)))))"
      "(animset \"A\"(keyframe(keyframe(times(0 10))(values(\"\" \"x\"))))"
      "(anims((anim(parent \"R\")(frames(posquat(((1 2 3)(0 0 0 1))((.5 -.5 1e-1)(0 0 0 1)))))))))"
      ")\n";
  Options options;
  options.profile = P_ROE;
  const Model m = parseLtaDocument(typed, "typed.lta", options);
  ASSERT_EQ(m.animations.size(), 1u);
  EXPECT_EQ(m.animations[0].dims[2], -3.0f);
  EXPECT_EQ(m.animations[0].interpTime, 200u);
  EXPECT_EQ(m.animations[0].track(0).key(1).position[2], 0.1f);
  EXPECT_EQ(m.bones[0].matrix[15], 1.0f);
}

// Each of the writer's weight-line rules, inverted: the vertex's slots write
// the line again.
TEST(LtaParse, WeightLinesComeBackThroughTheWritersRules) {
  const struct {
    const char* line;
  } rows[] = {
      {"( 0 1.000000 )"},                              // no weight, no bone
      {"()"},                                          // the weight on bone 0 alone
      {"(21 0.801193 9 0.034038 )"},                   // two bones
      {"(1 1.000000 2 0.000000 )"},                    // the first already written as 1, from just under it
      {"(1 0.500000 2 0.500000 3 0.250000 )"},         // three, the first two written as 1 in all
      {"(3 0.000000 )"},                               // a weight too small for six decimals
      {"(-7 0.250000 32767 nan -32768 0.125000 )"},    // bone numbers at the 16-bit edges, NaN
  };
  for (const auto& row : rows) {
    Options options;
    options.profile = P_ROE;
    const std::string doc =
        "(lt-model-0 (on-load-cmds ((anim-bindings ()) (set-node-flags ((\"R\" 0))) (set-command-string \"\")"
        "(lod-groups ((create-lod-group \"M\" (lod-dists (0.000000 )) (shapes (\"M\" )))))"
        "(set-global-radius 0.000000 )(add-node-obb-list ())(add-childmodels ())(anim-weightsets ())"
        "(add-deformer (skel-deformer (target \"M\" ) (influences ( \"R\" )) (weightsets (" +
        std::string(row.line) +
        ")))))) (hierarchy (children ((transform \"R\" (matrix ((1 0 0 0)(0 1 0 0)(0 0 1 0)(0 0 0 1)))))))"
        "(shape \"M\" (geometry (mesh \"M\" (vertex ((0 0 0))) (normals ((0 0 0))) (uvs ()) (tex-fs ()) (tri-fs ())))"
        "(texture-indices ()) (renderstyle-index 0) (render-priority 0)) (tools-info ((compile-options ((compression-type 2)))))"
        ")";
    const Model m = parseLtaDocument(doc, "w.lta", options);
    const std::string text = written(m, options);
    EXPECT_NE(text.find(std::string("\t\t\t\t\t\t\t") + row.line + "\n"), std::string::npos) << row.line;
  }
}

struct Fault {
  const char* what;
  const char* from;  // replaced in the example's document by to (first match)
  const char* to;
  const char* message;  // "LINE:COLUMN: MESSAGE" after the path
};

TEST(LtaParse, FaultsStopWithTheirLineAndColumn) {
  Options options;
  options.profile = test::EXAMPLE_PROFILE;
  const std::optional<Model> model = test::readLtb(test::buildLtb(test::exampleModel(), options.profile), options);
  ASSERT_TRUE(model);
  const std::string text = written(*model, options);
  const Fault faults[] = {
      {"unknown block", "(set-command-string", "(set-comand-string", "36:5: unknown block (set-comand-string)"},
      {"missing block", "\t\t\t(set-global-radius 12.500000 )\n", "", "57:5: block (add-node-obb-list) in the wrong place: (set-global-radius) must stand here"},
      {"block in the wrong place", "(add-childmodels", "(add-sockets", "89:2: block (add-sockets) in the wrong place: (add-childmodels) must stand here"},
      {"a number where a name must stand", "(name \"Idle\" )", "(name 5 )", "7:13: a quoted name expected, found 5"},
      {"a name where a number must stand", "(interp-time 200 )", "(interp-time \"200\" )", "14:20: a name where a whole number must stand"},
      {"not a number", "(10.000000 20.000000", "(10.000000 2O.000000", "9:19: a number expected, found 2O.000000"},
      {"float out of range", "(set-global-radius 12.500000 )", "(set-global-radius 1e39 )", "57:23: a number past the float range: 1e39"},
      {"whole number out of range", "(render-priority 0 )", "(render-priority 256 )", "350:20: a whole number from 0 to 255 expected, found 256"},
      {"unbalanced: one ) too many", "(set-command-string \"example\" )", "(set-command-string \"example\" ))", "36:35: missing block (lod-groups), found )"},
      {"unbalanced: a ) missing", "(interp-time 200 )", "(interp-time 200 ", "16:6: ) expected, found ("},
      {"a name without its closing quote", "\t\t)\n\t)\n)\n", "\t\t)\n\t)\n\"x)\n", "525:1: a name without its closing quote"},
      {"a bone other than the node flags'", "(transform \"Spine\"", "(transform \"Spin\"", "178:20: the name \"Spin\" where the bone \"Spine\" must stand"},
      {"a vertex too many", "( 0.000000 0.000000 0.000000)\n", "( 0.000000 0.000000 0.000000)\n( 1 1 1)\n", "229:7: more vertices than the deformer's 6 weight lines"},
  };
  for (const Fault& f : faults) {
    std::string changed = text;
    const std::size_t at = changed.find(f.from);
    ASSERT_NE(at, std::string::npos) << f.what;
    changed.replace(at, std::strlen(f.from), f.to);
    const std::optional<Stop> stop = parseStop(changed, options);
    ASSERT_TRUE(stop) << f.what;
    EXPECT_EQ(stop->message(), std::string("m.lta:") + f.message) << f.what;
    EXPECT_EQ(stop->status(), EXIT_INVALID_NUMBER) << f.what;
  }
  // A name longer than the model's 16-bit lengths, and text after the end.
  std::string longName = text;
  longName.replace(longName.find("\"example\""), 9, "\"" + std::string(65536, 'x') + "\"");
  ASSERT_TRUE(parseStop(longName, options));
  EXPECT_EQ(parseStop(longName, options)->message(), "m.lta:36:24: a name of more than 65535 bytes, more than the model holds");
  ASSERT_TRUE(parseStop(text + "x", options));
  EXPECT_EQ(parseStop(text + "x", options)->message(),
            "m.lta:" + std::to_string(std::count(text.begin(), text.end(), '\n') + 1) +
                ":1: text after the end of the document: x");
  EXPECT_EQ(parseStop("", options)->message(), "m.lta:1:1: missing block (lt-model-0), found the end of the document");
}

}  // namespace
}  // namespace korvex
