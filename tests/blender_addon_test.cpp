// The Blender add-on (blender/korvex_ltb), installed from its zip into
// background Blender and run on builder-made models by tests/blender_addon.py,
// against the real korvex binary. Each case is one File > Import > LTB model
// of one or several files with the panel's options, and gives:
//   models     one collection per model converted, named after its file: its
//              mesh objects (LOD 0, each with its "lodDistance" and its
//              material's render style and priority), the sockets parented to
//              their bones, the armature with every bone and one NLA track per
//              animation whose action holds the keyframe strings; LODs 1 and up
//              ("MESH LOD n") in a child collection hidden from view and render,
//              none with LOD 0 only
//   reports    a warning for a model whose .glb was mended, with korvex's text;
//              an error report with korvex's message and what its exit status
//              means for a file korvex stops on, or when korvex is not found
//   nothing    else: no object of a failed file, no temporary file left, no
//              custom property on the Blender scene
// The expectations come from the builder's description of each model. Skips
// when Blender is missing; label blender (`make test-blender`).
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "support/blender_models.h"
#include "support/programs.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct ModelFile {
  std::string name;  // of the .ltb, without its ending
  TModel model;
  std::uint16_t profile;
};

std::vector<ModelFile> modelFiles() {
  return {{"lods", lodsModel(), P_TRON}, {"skeleton", deepSkeletonModel(), P_ROE},
          {"-view", viewModel(), P_CARMS | P_VIEW}};  // a name that is an option word
}

const TModel& modelNamed(const std::string& name) {
  static const std::vector<ModelFile> files = modelFiles();
  for (const ModelFile& f : files) {
    if (f.name == name) return f.model;
  }
  throw std::runtime_error("no model " + name);
}

struct AddonCase {
  std::string name;
  std::vector<std::string> files;  // in the model folder
  json options;                    // the operator's properties
  std::string korvex;              // the preference: "binary", "missing" or "" (PATH)
  bool onPath = false;             // korvex's folder on Blender's PATH
  std::vector<std::string> models; // the models imported, by name
  bool lod0Only = false;
  std::string error;               // in the error report; "" for none
};

std::vector<AddonCase> cases() {
  return {
      {"several found by itself, a broken one among them",
       {"lods.ltb", "skeleton.ltb", "-view.ltb", "cut.ltb"}, json::object(), "binary", false,
       {"lods", "skeleton", "-view"}, false,
       "cut.ltb: korvex stopped: No layout fits this model (exit status 3: the file does not fit the game "
       "layout, is cut short, or is no LTB model)"},
      {"named layout, LOD 0 only, korvex on PATH", {"lods.ltb"}, {{"game", "TRON"}, {"lods", "LOD0"}}, "", true,
       {"lods"}, true, ""},
      {"view model", {"-view.ltb"}, {{"game", "CARMS"}, {"view_model", true}}, "binary", false, {"-view"}, false, ""},
      {"cut short under a named layout", {"cut.ltb"}, {{"game", "TRON"}}, "binary", false, {}, false,
       "cut.ltb: korvex stopped: Program has reached the end of file unexpectantly! (exit status 3: the file does "
       "not fit the game layout, is cut short, or is no LTB model); try another game layout, View model, or Find "
       "by itself"},
      {"no LTB model", {"notes.ltb"}, json::object(), "binary", false, {}, false,
       "notes.ltb: korvex stopped: not an LTB model (exit status 3"},
      {"a file that is not there", {"gone.ltb"}, json::object(), "binary", false, {}, false,
       "gone.ltb: korvex stopped: No such file or directory (exit status 1: the file cannot be opened, or korvex "
       "refused its command line)"},
      {"korvex not on PATH", {"lods.ltb"}, json::object(), "", false, {}, false,
       "korvex was not found on PATH: install it, or set its path in the add-on's preferences"},
      {"preference naming no program", {"lods.ltb"}, json::object(), "missing", false, {}, false,
       "korvex was not found at "},
  };
}

// The animation's name in the .glb: its binding's, when it has one of its own.
std::string animationName(const TModel& m, std::size_t i) {
  if (i < m.bindings.size() && !m.bindings[i].name.empty()) return m.bindings[i].name;
  return m.animations[i].name;
}

// The keyframe strings of an animation's extras, "time" in seconds (a float
// of the .glb) and "value": those of the keyframes that have one.
void expectKeyframeStrings(const json& got, const TAnimation& a) {
  std::vector<std::pair<std::uint32_t, std::string>> expected;
  for (const auto& [time, text] : a.keyframes) {
    if (!text.empty()) expected.emplace_back(time, text);
  }
  if (expected.empty()) {
    EXPECT_TRUE(!got.is_object() || !got.contains("keyframeStrings")) << got;
    return;
  }
  ASSERT_TRUE(got.is_object() && got.contains("keyframeStrings")) << got;
  const json& strings = got.at("keyframeStrings");
  ASSERT_EQ(strings.size(), expected.size()) << strings;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_FLOAT_EQ(strings[i].at("time").get<float>(), static_cast<float>(expected[i].first) / 1000.0f);
    EXPECT_EQ(strings[i].at("value"), expected[i].second);
  }
}

std::multiset<std::string> namesOf(const json& list, const std::string& type) {
  std::multiset<std::string> out;
  for (const json& o : list) {
    if (type.empty() || o.at("type") == type) out.insert(o.at("name").get<std::string>());
  }
  return out;
}

// Mesh objects of LOD k (0, or 1 and up) of every mesh, each with its
// distance and a material of the LOD's render style and priority.
void expectMeshObjects(const json& objects, const TModel& m, bool lod0) {
  std::multiset<std::string> expected;
  for (const TMesh& mesh : m.meshes) {
    for (std::size_t k = lod0 ? 0 : 1; k < (lod0 ? 1 : mesh.lods.size()); ++k) {
      const std::string name = k == 0 ? mesh.name : mesh.name + " LOD " + std::to_string(k);
      expected.insert(name);
      for (const json& o : objects) {
        if (o.at("name") != name) continue;
        EXPECT_FLOAT_EQ(o.at("props").value("lodDistance", -1.0f), mesh.distances[k]) << name;
        EXPECT_FALSE(o.at("props").contains("_korvex_lod")) << name;  // the add-on's mark, removed
        ASSERT_EQ(o.at("materials").size(), 1u) << name;
        const json& material = o.at("materials")[0];
        EXPECT_TRUE(material.contains("renderStyle") && material.contains("renderPriority")) << material;
      }
    }
  }
  EXPECT_EQ(namesOf(objects, "MESH"), expected);
}

void expectModel(const json& got, const TModel& m, bool lod0Only) {
  SCOPED_TRACE(got.at("name").get<std::string>());
  const json& objects = got.at("objects");
  expectMeshObjects(objects, m, true);
  EXPECT_EQ(namesOf(objects, "ARMATURE").size(), 1u);
  std::multiset<std::string> sockets;
  for (const TSocket& s : m.sockets) sockets.insert(s.name);
  EXPECT_EQ(namesOf(objects, "EMPTY"), sockets);
  for (const json& o : objects) {
    for (const TSocket& s : m.sockets) {
      if (o.at("type") == "EMPTY" && o.at("name") == s.name) {
        EXPECT_EQ(o.value("bone", ""), m.bones.at(s.nodeIndex).name);
      }
    }
  }

  bool anyLods = false;
  for (const TMesh& mesh : m.meshes) anyLods = anyLods || mesh.lods.size() > 1;
  if (lod0Only || !anyLods) {
    EXPECT_TRUE(got.at("lods").is_null()) << got.at("lods");
  } else if (got.at("lods").is_null()) {
    ADD_FAILURE() << "no collection of LODs";
  } else {
    const json& lods = got.at("lods");
    EXPECT_EQ(lods.at("name"), got.at("name").get<std::string>() + " LODs");
    EXPECT_TRUE(lods.at("hidden").get<bool>());
    EXPECT_TRUE(lods.at("hide_render").get<bool>());
    expectMeshObjects(lods.at("objects"), m, false);
  }

  std::multiset<std::string> bones;
  for (const TBone& b : m.bones) bones.insert(b.name);
  EXPECT_EQ(namesOf(got.at("bones"), ""), bones);

  std::multiset<std::string> tracks;
  for (std::size_t i = 0; i < m.animations.size(); ++i) tracks.insert(animationName(m, i));
  EXPECT_EQ(namesOf(got.at("tracks"), ""), tracks);
  for (const json& track : got.at("tracks")) {
    for (std::size_t i = 0; i < m.animations.size(); ++i) {
      if (track.at("name") != animationName(m, i)) continue;
      SCOPED_TRACE(track.dump());
      expectKeyframeStrings(track.at("action_props"), m.animations[i]);
    }
  }
}

// korvex's "(glTF: ...)" for a model whose .glb it mends (its warning line
// "Warning: glTF: ..."), "" for one it does not.
std::string mendsOf(const std::string& folder, const std::string& file) {
  const RunResult r = runBinary({"-glb", "-auto", "-o", "mends.glb", "--", file}, "", folder);
  fs::remove(fs::path(folder) / "mends.glb");
  const std::string head = "Warning: glTF: ";
  for (const std::string& line : lines(r.out)) {
    if (line.rfind(head, 0) == 0) return "(glTF: " + line.substr(head.size()) + ")";
  }
  return "";
}

TEST(BlenderAddon, ImportsWhatEachModelHolds) {
  const std::string blender = blenderProgram();
  if (blender.empty()) GTEST_SKIP() << "needs blender on PATH (or KORVEX_BLENDER): `make test-blender` installs it";

  TempDir dir;
  const fs::path models = fs::path(dir.path()) / "models", temp = fs::path(dir.path()) / "tmp",
                 noPrograms = fs::path(dir.path()) / "empty";
  for (const fs::path& p : {models, temp, noPrograms}) fs::create_directories(p);
  std::map<std::string, std::string> mends;
  for (const ModelFile& f : modelFiles()) {
    TModel laid = f.model;
    laid.version = versionFor(f.profile);
    writeFile((models / (f.name + ".ltb")).string(), buildLtb(laid, f.profile));
    mends[f.name] = mendsOf(models.string(), f.name + ".ltb");
  }
  TModel laid = lodsModel();
  laid.version = versionFor(P_TRON);
  std::vector<std::uint8_t> cut = buildLtb(laid, P_TRON);
  cut.resize(cut.size() / 2);
  writeFile((models / "cut.ltb").string(), cut);
  const std::string text = "these are notes, not a model\n";
  writeFile((models / "notes.ltb").string(), std::vector<std::uint8_t>(text.begin(), text.end()));

  const std::vector<AddonCase> table = cases();
  json plan = json::array();
  const std::string binaryFolder = fs::path(KORVEX_BINARY).parent_path().string();
  for (const AddonCase& c : table) {
    plan.push_back({{"name", c.name},
                    {"korvex", c.korvex == "binary"    ? std::string(KORVEX_BINARY)
                               : c.korvex == "missing" ? (noPrograms / "korvex").string()
                                                       : std::string()},
                    {"path", (c.onPath ? binaryFolder + ":" : std::string()) + noPrograms.string()},
                    {"directory", models.string() + "/"},
                    {"files", c.files},
                    {"options", c.options}});
  }
  const std::string planText = plan.dump();
  writeFile(dir.file("plan.json"), std::vector<std::uint8_t>(planText.begin(), planText.end()));

  const std::string command = "TMPDIR=" + shellQuoted(temp.string()) +
                              " BLENDER_USER_SCRIPTS=" + shellQuoted(dir.file("user/scripts")) +
                              " BLENDER_USER_CONFIG=" + shellQuoted(dir.file("user/config")) + " " +
                              shellQuoted(blender) + " -b --factory-startup --python-exit-code 1 --python " +
                              shellQuoted(KORVEX_ADDON_SCRIPT) + " -- " + shellQuoted(KORVEX_ADDON_ZIP) + " " +
                              shellQuoted(dir.file("plan.json")) + " 2>&1";
  const ShellRun run = runShell(command);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::is_empty(temp)) << "temporary files left in " << temp;

  // Each case's report lines and its result, by case name.
  std::map<std::string, std::pair<std::string, json>> results;
  std::string current, reported;
  for (const std::string& line : lines(run.output)) {
    if (line.rfind("addon-begin ", 0) == 0) {
      current = line.substr(12);
      reported.clear();
    } else if (!current.empty() && line.rfind("addon-end " + current + " ", 0) == 0) {
      results[current] = {reported, json::parse(line.substr(11 + current.size()))};
      current.clear();
    } else {
      reported += line + "\n";
    }
  }

  for (const AddonCase& c : table) {
    SCOPED_TRACE(c.name);
    const auto found = results.find(c.name);
    if (found == results.end()) {
      ADD_FAILURE() << "no result in Blender's output:\n" << run.output;
      continue;
    }
    const auto& [reports, got] = found->second;
    if (c.error.empty()) {
      EXPECT_TRUE(got.at("error").is_null()) << got.at("error");
    } else {
      EXPECT_NE(got.at("error").get<std::string>().find(c.error), std::string::npos) << got.at("error");
      EXPECT_NE(reports.find("Error: " + c.error), std::string::npos) << reports;
    }
    EXPECT_EQ(got.at("scene_props"), json::object());
    EXPECT_EQ(got.at("temp_left"), json::array());

    std::multiset<std::string> names(c.models.begin(), c.models.end());
    EXPECT_EQ(namesOf(got.at("models"), ""), names);
    std::size_t objects = 0;
    for (const json& model : got.at("models")) {
      const std::string name = model.at("name");
      if (names.count(name) == 0) continue;
      expectModel(model, modelNamed(name), c.lod0Only);
      objects += model.at("objects").size() + (model.at("lods").is_null() ? 0 : model.at("lods").at("objects").size());
      const std::string warning = "Warning: " + name + ".ltb: converted with mends " + mends[name];
      if (mends[name].empty()) {
        EXPECT_EQ(reports.find("Warning: " + name + ".ltb"), std::string::npos) << reports;
      } else {
        EXPECT_NE(reports.find(warning + "\n"), std::string::npos) << warning << " in\n" << reports;
      }
    }
    EXPECT_EQ(got.at("objects").get<std::size_t>(), objects) << "objects outside the models' collections";
  }
}

}  // namespace
}  // namespace korvex::test
