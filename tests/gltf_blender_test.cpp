// Blender's own glTF importer, run in background mode, on the .glb that the
// real binary writes with -glb: the bundled example and three builder-made
// models (a skeleton five deep with weights and two animations, several meshes
// of up to three LODs, also with -no_lods, a view model with sockets and one
// bone per LOD, and the names the .glb changes).
// tests/blender_counts.py prints what the import made of each file; every
// count must be the one the model gives as Blender reads a .glb:
//   meshes     one mesh object per LOD of every mesh (the LOD nodes that only
//              MSFT_lod lists are imported beside LOD 0)
//   vertices   the vertices that triangles use (the importer leaves out the others)
//   triangles  the triangles of three different vertices, each counted once
//   weights    vertex group entries: one per bone with a weight other than 0
//   bones      every bone of the tree, in one armature
//   empties    the sockets, objects without data
//   on_bones   objects parented to a bone: the sockets again
//   actions    one per animation (all channels go to bones, so to the
//              armature's one action)
//   fcurves    3 per track with positions, 4 per track with rotations; 3
//              (the root's bind translation) where no track holds a key or
//              there is no keyframe
// The counts come from the builder's description of each model, not from the
// reader. Blender keeps every name the .glb gives a node (as an object or a
// bone), a mesh and a material: none is renamed. Skips with a message when
// Blender (or numpy, which its importer needs) is missing. `make test-blender`
// installs both and runs the programs labelled blender; `make test` leaves
// them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "gltf_files.h"
#include "support/blender_models.h"
#include "support/example_model.h"
#include "support/ltb_builder.h"
#include "support/programs.h"
#include "support/run_korvex.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

using Counts = std::map<std::string, long long>;

const char* const COUNT_NAMES[] = {"meshes",  "vertices", "triangles", "weights", "bones",
                                   "empties", "on_bones", "actions",   "fcurves"};

std::string textOf(const Counts& c) {
  std::string out;
  for (const auto& [name, value] : c) out += (out.empty() ? "" : " ") + name + "=" + std::to_string(value);
  return out;
}

bool hasPositions(const TTrack& t, std::uint32_t compression) {
  return compression == 2 ? !t.packedPositions.empty() : !t.positions.empty();
}

bool hasRotations(const TTrack& t, std::uint32_t compression) {
  return compression == 2 || compression == 3 ? !t.packedRotations.empty() : !t.rotations.empty();
}

// Vertex group entries of one vertex: a LOD without weight blocks binds it to
// its one bone; otherwise each of its three stored weights and the fourth
// (1 minus their sum) that is not 0 gives one, the bones of these models'
// blocks being different.
long long weightsOf(const TLod& lod, const TVertex& v) {
  if (lod.blocks.empty()) return 1;
  long long n = 0;
  float rest = 1.0f;
  for (float w : v.weights) {
    n += w != 0.0f ? 1 : 0;
    rest -= w;
  }
  return n + (std::abs(rest) > 1e-6f ? 1 : 0);
}

// What Blender should make of the .glb of m (of its LOD 0 alone with lod0Only).
Counts expectedCounts(const TModel& m, bool lod0Only) {
  Counts c;
  for (const char* name : COUNT_NAMES) c[name] = 0;
  for (const TMesh& mesh : m.meshes) {
    for (std::size_t k = 0; k < (lod0Only ? 1 : mesh.lods.size()); ++k) {
      const TLod& lod = mesh.lods[k];
      ++c["meshes"];
      const std::set<std::uint16_t> used(lod.indices.begin(), lod.indices.end());
      c["vertices"] += static_cast<long long>(used.size());
      for (std::uint16_t i : used) c["weights"] += weightsOf(lod, lod.vertices.at(i));
      std::set<std::array<std::uint16_t, 3>> faces;
      for (std::size_t t = 0; t + 2 < lod.indices.size(); t += 3) {
        std::array<std::uint16_t, 3> f = {lod.indices[t], lod.indices[t + 1], lod.indices[t + 2]};
        std::sort(f.begin(), f.end());
        if (f[0] != f[1] && f[1] != f[2]) faces.insert(f);
      }
      c["triangles"] += static_cast<long long>(faces.size());
    }
  }
  c["bones"] = static_cast<long long>(m.bones.size());
  c["empties"] = c["on_bones"] = static_cast<long long>(m.sockets.size());
  for (const TAnimation& a : m.animations) {
    long long curves = 0;
    if (!a.keyframes.empty()) {
      for (const TTrack& t : a.tracks)
        curves += (hasPositions(t, a.compression) ? 3 : 0) + (hasRotations(t, a.compression) ? 4 : 0);
    }
    ++c["actions"];
    c["fcurves"] += curves == 0 ? 3 : curves;  // no key: the root's bind translation
  }
  return c;
}

struct BlenderCase {
  std::string name;                  // of the .ltb and the .glb
  TModel model;                      // what the counts are computed from
  std::uint16_t profile;             // the layout the file is built for
  std::vector<std::string> options;  // korvex's game options for it
  bool bundled = false;              // the file is examples/example.ltb itself
  bool lod0Only = false;             // korvex is given -no_lods
};

std::vector<BlenderCase> cases() {
  return {
      {"example", exampleModel(), EXAMPLE_PROFILE, {}, true},
      {"skeleton", deepSkeletonModel(), P_ROE, {"-roe"}},
      {"lods", lodsModel(), P_TRON, {"-tron"}},
      {"lod0", lodsModel(), P_TRON, {"-tron", "-no_lods"}, false, true},
      {"view", viewModel(), P_CARMS | P_VIEW, {"-carms", "-view"}},
      {"renamed", renamedNodesModel(), P_ROE, {"-roe"}},
  };
}

// The lines blender_counts.py printed ("counts file=NAME ..." or "failed
// file=NAME ..."), by file name, and everything Blender printed.
struct BlenderRun {
  int status = -1;
  std::string output;
  std::map<std::string, std::string> lines;
  std::map<std::string, nlohmann::json> names;  // the "names" line's JSON, by file name
  bool noNumpy = false;
};

BlenderRun runBlender(const std::string& blender, const std::vector<std::string>& files) {
  std::string command = shellQuoted(blender) + " -b --factory-startup --python-exit-code 1 --python " +
                        shellQuoted(KORVEX_BLENDER_SCRIPT) + " --";
  for (const std::string& f : files) command.append(" ").append(shellQuoted(f));
  command += " 2>&1";
  BlenderRun run;
  const ShellRun shell = runShell(command);
  run.status = shell.status;
  run.output = shell.output;
  for (const std::string& line : lines(run.output)) {
    if (line == "counts-skip numpy") run.noNumpy = true;
    if (const std::string kind = "names file="; line.rfind(kind, 0) == 0) {
      const std::size_t space = line.find(' ', kind.size());
      run.names[line.substr(kind.size(), space - kind.size())] = nlohmann::json::parse(line.substr(space + 1));
    }
    for (const std::string kind : {"counts file=", "failed file="}) {
      if (line.rfind(kind, 0) == 0) {
        run.lines[line.substr(kind.size(), line.find(' ', kind.size()) - kind.size())] = line;
      }
    }
  }
  return run;
}

Counts parseCounts(const std::string& line) {
  Counts c;
  std::stringstream words(line);
  std::string word;
  words >> word;  // "counts"
  while (words >> word) {
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos || word.substr(0, eq) == "file") continue;
    c[word.substr(0, eq)] = std::stoll(word.substr(eq + 1));
  }
  return c;
}

// "Warning: glTF: N rotations normalized" and nothing else.
bool onlyRotationsNormalized(const std::string& line) {
  const std::string head = "Warning: glTF: ", tail = " rotations normalized";
  if (line.size() <= head.size() + tail.size() || line.rfind(head, 0) != 0 ||
      line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::string count = line.substr(head.size(), line.size() - head.size() - tail.size());
  return count.find_first_not_of("0123456789") == std::string::npos;
}

// Each model's .glb, imported by Blender, gives the counts of its model.
TEST(GltfBlender, ImportedCountsAreThoseOfTheModel) {
  const std::string blender = blenderProgram();
  if (blender.empty()) GTEST_SKIP() << "needs blender on PATH (or KORVEX_BLENDER): `make test-blender` installs it";

  TempDir dir;
  const std::vector<BlenderCase> table = cases();
  std::vector<std::string> files;
  for (const BlenderCase& c : table) {
    SCOPED_TRACE(c.name);
    const std::string ltb = c.name + ".ltb";
    if (c.bundled) {
      fs::copy_file(std::string(KORVEX_SOURCE_DIR) + "/examples/example.ltb", dir.file(ltb));
    } else {
      TModel laid = c.model;
      laid.version = versionFor(c.profile);
      writeFile(dir.file(ltb), buildLtb(laid, c.profile));
    }
    std::vector<std::string> args = {ltb, "-glb"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = runBinary(args, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Packed rotations are not of length 1; nothing else of these models needs a mend.
    for (const std::string& line : lines(r.out)) {
      if (line.rfind("Warning: glTF: ", 0) == 0) {
        EXPECT_TRUE(onlyRotationsNormalized(line)) << line;
      }
    }
    files.push_back(dir.file(c.name + ".glb"));
    ASSERT_TRUE(fileExists(files.back()));
  }

  const BlenderRun run = runBlender(blender, files);
  if (run.noNumpy) {
    GTEST_SKIP() << "Blender's glTF importer needs numpy (python3-numpy): `make test-blender` installs it";
  }
  ASSERT_EQ(run.status, 0) << run.output;
  for (const BlenderCase& c : table) {
    SCOPED_TRACE(c.name);
    const auto line = run.lines.find(c.name + ".glb");
    if (line == run.lines.end()) {
      ADD_FAILURE() << "no line for " << c.name << ".glb in Blender's output:\n" << run.output;
      continue;
    }
    if (line->second.rfind("counts ", 0) != 0) {
      ADD_FAILURE() << line->second;
      continue;
    }
    std::cout << line->second << "\n";  // what Blender made of it, for the record
    Counts got = parseCounts(line->second);
    for (const char* name : COUNT_NAMES) got.emplace(name, -1);  // -1: not printed
    EXPECT_EQ(textOf(got), textOf(expectedCounts(c.model, c.lod0Only))) << line->second;

    const nlohmann::json names = run.names.count(c.name + ".glb") != 0 ? run.names.at(c.name + ".glb") : nlohmann::json::object();
    const std::string glb = readFile(dir.file(c.name + ".glb"));
    const nlohmann::json written = jsonChunk(std::vector<std::uint8_t>(glb.begin(), glb.end()));
    std::set<std::string> imported;
    for (const char* kind : {"objects", "bones"}) {
      for (const std::string name : names.value(kind, nlohmann::json::array())) imported.insert(name);
    }
    for (const nlohmann::json& node : written["nodes"]) EXPECT_EQ(imported.count(node["name"]), 1u) << node["name"];
    const auto namesOf = [](const nlohmann::json& items) {
      std::multiset<std::string> out;
      for (const nlohmann::json& item : items) out.insert(item["name"].get<std::string>());
      return out;
    };
    EXPECT_EQ(namesOf(written["meshes"]), std::multiset<std::string>(names["meshes"].begin(), names["meshes"].end()));
    EXPECT_EQ(namesOf(written["materials"]),
              std::multiset<std::string>(names["materials"].begin(), names["materials"].end()));
  }
}

}  // namespace
}  // namespace korvex::test
