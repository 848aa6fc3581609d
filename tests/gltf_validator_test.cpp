// The Khronos glTF validator (npm's gltf-validator, under node) over the .glb
// of every model the LTA path converts with status 0: the example, the
// builder-made table, the mends table, the fuzz corpus and regressions, and
// hostile variants of the example (extreme counts, non-finite floats
// everywhere, every cut). Each must give 0 errors and 0 warnings. Skips with a
// message when node or the validator is missing (`make test` installs the
// validator into the build folder).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

#include "fuzz/fuzz_entry.h"
#include "gltf_files.h"
#include "support/example_model.h"
#include "support/programs.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

// A non-empty environment variable wins over the path compiled in; a variable set to the empty
// string counts as unset.
std::string validatorDir() {
  const char* dir = std::getenv("KORVEX_GLTF_VALIDATOR_DIR");
  return dir != nullptr && *dir != '\0' ? dir : KORVEX_GLTF_VALIDATOR_DIR;
}


// An input as the fuzz entry takes it: the layout byte, then the LTB file.
struct Input {
  std::string name;
  std::vector<std::uint8_t> bytes;
  // When false, a stop is accepted as well and only counted; when it converts after all, its .glb
  // is validated like the others.
  bool converts = false;  // the LTA path must convert it
};

// Inverts fuzzLayout by trying bytes from 0 up, so the lowest byte that gives the profile is
// returned. A profile that no byte gives is recorded as a test failure, and the 0 returned lets
// the list be built to its end.
std::uint8_t layoutByte(std::uint16_t profile) {
  for (unsigned b = 0; b < 2 * LAYOUTS.size(); ++b) {
    if (fuzzLayout(static_cast<std::uint8_t>(b)) == profile) return static_cast<std::uint8_t>(b);
  }
  ADD_FAILURE() << "no layout byte for profile " << profile;
  return 0;
}

// The model is taken by value so that its version can be matched to the profile without touching
// the caller's copy. The vector is first filled with the layout byte and then overwritten from
// index 1, so just byte 0 keeps it: an LTB of 100 bytes gives an input of 101.
Input inputOf(std::string name, TModel m, std::uint16_t profile) {
  m.version = versionFor(profile);
  const std::vector<std::uint8_t> ltb = buildLtb(m, profile);
  std::vector<std::uint8_t> bytes(ltb.size() + 1, layoutByte(profile));
  std::copy(ltb.begin(), ltb.end(), bytes.begin() + 1);
  return {std::move(name), std::move(bytes), false};
}

Input convertingInput(std::string name, TModel m, std::uint16_t profile) {
  Input input = inputOf(std::move(name), std::move(m), profile);
  input.converts = true;
  return input;
}

std::vector<Input> inputs() {
  std::vector<Input> out;
  for (const GltfCase& c : builderCases()) out.push_back(convertingInput("builder: " + c.name, c.model, c.profile));
  for (const GltfCase& c : keylessCases()) out.push_back(convertingInput("keyless: " + c.name, c.model, c.profile));
  for (const MendCase& c : mendCases()) out.push_back(convertingInput("mend: " + c.name, c.model, P_ROE));
  out.push_back(convertingInput("house", houseModel(), P_ROE));
  out.push_back(convertingInput("every value", everyValueModel(), EVERY_VALUE_PROFILE));
  out.push_back(convertingInput("renamed nodes", renamedNodesModel(), P_ROE));

  // Read from disk rather than built from a model, so the layout byte is put in front here.
  const std::string example = readFile(std::string(KORVEX_SOURCE_DIR) + "/examples/example.ltb");
  std::vector<std::uint8_t> bundled(example.size() + 1, layoutByte(EXAMPLE_PROFILE));
  std::copy(example.begin(), example.end(), bundled.begin() + 1);
  out.push_back({"examples/example.ltb", std::move(bundled), true});

  for (const char* folder : {"/fuzz/corpus", "/fuzz/regressions"}) {
    const fs::path dir = std::string(KORVEX_SOURCE_DIR) + folder;
    if (!fs::exists(dir)) continue;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
      // These files already start with their layout byte, so they are taken as they are, and they
      // may stop: converts stays false.
      if (!e.is_regular_file() || e.path().filename() == "README.md") continue;
      const std::string bytes = readFile(e.path().string());
      out.push_back({std::string(folder + 1) + "/" + e.path().filename().string(),
                     std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
  }

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The values include both signs of NaN and a subnormal, -1e-40f, which std::to_string shows as
  // "-0.000000" in the name. Each must convert, not merely avoid a crash.
  for (float v : {nan, -nan, inf, -inf, 0.0f, 1e30f, -1e-40f}) {
    out.push_back(convertingInput("every float " + std::to_string(v), exampleWithEveryFloat(v), P_ROE));
  }

  // Extreme counts in every section.
  const std::vector<std::pair<const char*, std::function<void(TModel&, std::uint32_t)>>> counts = {
      {"animationCount", [](TModel& m, std::uint32_t v) { m.animationCount = static_cast<std::uint16_t>(v); }},
      {"boneCount", [](TModel& m, std::uint32_t v) { m.boneCount = static_cast<std::uint16_t>(v); }},
      {"meshCount", [](TModel& m, std::uint32_t v) { m.meshCount = v; }},
      {"textureCount", [](TModel& m, std::uint32_t v) { m.meshes[0].lods[0].textureCount = v; }},
      {"childCount", [](TModel& m, std::uint32_t v) { m.bones[0].childCount = v; }},
      {"keyframeCount", [](TModel& m, std::uint32_t v) { m.animations[1].keyframeCount = v; }},
      {"socketCount", [](TModel& m, std::uint32_t v) { m.socketCount = v; }},
      {"bindingCount", [](TModel& m, std::uint32_t v) { m.bindingCount = static_cast<std::uint16_t>(v); }},
  };
  for (const auto& [name, set] : counts) {
    // For the 16-bit counts the cast turns 0xFFFFFFFF into 0xFFFF, so their last two inputs differ
    // in name alone; the 32-bit counts get five distinct values. Either outcome is accepted, as a
    // count may contradict the data that follows it.
    for (std::uint32_t v : {0u, 1u, 0x7FFFu, 0xFFFFu, 0xFFFFFFFFu}) {
      TModel m = exampleModel();
      set(m, v);
      out.push_back(inputOf(std::string(name) + " = " + std::to_string(v), m, EXAMPLE_PROFILE));
    }
  }

  // The example cut at every length, under every layout.
  for (std::uint16_t profile : {P_ROE, static_cast<std::uint16_t>(P_TRON | P_VIEW), P_CARMS}) {
    // Only the bytes of this input are used, hence the empty name.
    const Input whole = inputOf("", exampleModel(), profile);
    // n counts the layout byte too: n = 1 is an LTB of 0 bytes, and the last cut lacks one byte of
    // the file. The whole file is left out here.
    for (std::size_t n = 1; n < whole.bytes.size(); ++n) {
      out.push_back(
          {"example cut to " + std::to_string(n - 1) + " bytes, profile " + std::to_string(profile),
           std::vector<std::uint8_t>(whole.bytes.begin(), whole.bytes.begin() + static_cast<std::ptrdiff_t>(n))});
    }
  }
  return out;
}

TEST(GltfValidator, EveryConvertedModelIsValid) {
  const std::string node = programOnPath("node");
  if (node.empty()) GTEST_SKIP() << "node is not on PATH: install Debian's nodejs (.ci/run does)";
  const std::string dir = validatorDir();
  if (!fs::exists(fs::path(dir) / "node_modules" / "gltf-validator")) {
    GTEST_SKIP() << "gltf-validator is not installed in " << dir << ": `make test` installs it (npm install --prefix "
                 << dir << " gltf-validator)";
  }

  TempDir out;
  std::map<std::string, std::string> names;  // file -> input
  std::string files;
  std::size_t converted = 0, stopped = 0;
  for (const Input& input : inputs()) {
    // Only what the LTA path converts: the status of the whole conversion.
    if (input.bytes.size() < 2 || fuzzOneInput(input.bytes.data(), input.bytes.size()) != 0) {
      EXPECT_FALSE(input.converts) << input.name << " did not convert";
      ++stopped;
      continue;
    }
    Options options;
    options.profile = fuzzLayout(input.bytes[0]);
    Model model;
    model.inputPath = "in.ltb";
    // The entry reports just a status, so the model is read again to write its .glb. It has
    // already converted under this profile, so a failure here means the two paths disagree.
    ASSERT_TRUE(readModel(std::vector<std::uint8_t>(input.bytes.begin() + 1, input.bytes.end()), options, model))
        << input.name;
    GlbMends mends;
    // One counter names the files 0.glb, 1.glb and so on and ends as the number of files written.
    const std::string file = out.file(std::to_string(converted++) + ".glb");
    writeFile(file, writeGlb(model, options, RunContext(), mends));
    names[file] = input.name;
    files += " " + shellQuoted(file);
  }
  RecordProperty("validated", static_cast<int>(converted));
  RecordProperty("stopped", static_cast<int>(stopped));

  // A single node process checks all the files. Its error stream is merged into the report, so the
  // failure messages below also show what node itself complained about.
  const std::string command = "KORVEX_GLTF_VALIDATOR_DIR=" + shellQuoted(dir) + " " + shellQuoted(node) + " " +
                              shellQuoted(KORVEX_GLTF_VALIDATE_SCRIPT) + files + " 2>&1";
  const ShellRun run = runShell(command);
  const std::string& report = run.output;
  ASSERT_EQ(run.status, 0) << report;

  std::stringstream lines(report);
  std::size_t seen = 0;
  std::string current;
  for (std::string line; std::getline(lines, line);) {
    // A line that starts with a tab is a detail of the file named on the last line without one, so
    // current must outlive the loop's turn. Each such line fails the test.
    if (!line.empty() && line[0] == '\t') {
      ADD_FAILURE() << names[current] << ":" << line;
      continue;
    }
    std::stringstream fields(line);
    // A line that does not start with a number leaves warnings at -1, so stray output fails the
    // checks instead of passing as 0.
    int errors = -1, warnings = -1;
    fields >> errors >> warnings >> current;
    EXPECT_EQ(errors, 0) << names[current];
    EXPECT_EQ(warnings, 0) << names[current];
    ++seen;
  }
  // Catches a validator that exits with 0 but reports on fewer files than it was given.
  EXPECT_EQ(seen, converted) << report;
}

}  // namespace
}  // namespace korvex::test
