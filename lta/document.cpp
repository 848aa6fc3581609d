#include "lta/document.h"

#include <algorithm>

#include "lta/animation_sets.h"
#include "lta/console_counter.h"
#include "lta/deformer.h"
#include "lta/hierarchy.h"
#include "lta/shape.h"
#include "platform/console.h"
#include "text/byte_strings.h"

namespace korvex {

std::size_t writtenLodCount(const Mesh& mesh, const Options& options) {
  // Without LODs, LOD 0 only where the mesh has one.
  return options.withLods ? mesh.lods.size() : std::min<std::size_t>(mesh.lods.size(), 1);
}

std::size_t writtenBoneCount(const Model& model, const Options& options) {
  std::size_t n = model.bones.size();
  if ((options.profile & VIEW_MODEL) != 0 && n > 0) --n;
  return n;
}

void appendBoneNames(TextSink& out, const Model& model, const Options& options, std::string_view before,
                     std::string_view after) {
  std::size_t n = writtenBoneCount(model, options);
  for (std::size_t i = 0; i < n; ++i) {
    out.append(before);
    out.append(model.boneAt(i).name);
    out.append(after);
  }
}

void appendShapeName(TextSink& out, const Mesh& mesh, std::size_t k) {
  out.append(mesh.name);
  if (k >= 1) {
    out.put('_');
    out.u32(static_cast<std::uint32_t>(k - 1));
  }
}

namespace {

void writeFloatList(TextSink& out, const float* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    out.f32(v[i]);
    out.put(' ');
  }
}

void writeAnimationBindings(TextSink& out, const Model& model, const Options& options) {
  if (!options.withAnims) {
    out.append(
        "\t\t\t\t\t(anim-binding \n\t\t\t\t\t\t(name \" baseAnim \" )\n\t\t\t\t\t\t(dims \n\t\t\t\t\t\t\t( 10 10 10 "
        ")\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(translation \n\t\t\t\t\t\t\t( 0 0 0 )\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(interp-time "
        "200 )\n\t\t\t\t\t)\n");
    return;
  }
  for (const Animation& a : model.animations) {
    out.append("\t\t\t\t\t(anim-binding \n\t\t\t\t\t\t(name \"");
    out.append(a.name);
    out.append("\" )\n\t\t\t\t\t\t(dims \n\t\t\t\t\t\t\t(");
    appendFloats(out, a.dims, 3);
    out.append(" )\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(translation \n\t\t\t\t\t\t\t(");
    appendFloats(out, a.translation, 3);
    out.append(" )\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(interp-time ");
    out.u32(a.interpTime);
    out.append(" )\n\t\t\t\t\t)\n");
  }
}

void writeNodeFlags(TextSink& out, const Model& model, const Options& options) {
  out.append("\t\t\t\t)\n\t\t\t)\n\t\t\t(set-node-flags \n\t\t\t\t(\n");
  appendBoneNames(out, model, options, "\t\t\t\t\t(\"", "\" 0 )\n");
}

void writeLodGroups(TextSink& out, const Model& model, const Options& options) {
  out.append("\t\t\t\t)\n\t\t\t)\n\t\t\t(set-command-string \"");
  out.append(model.commandString);
  out.append("\" )\n\t\t\t(lod-groups \n\t\t\t\t(\n");
  for (const Mesh& mesh : model.meshes) {
    std::size_t lods = writtenLodCount(mesh, options);
    out.append("\t\t\t\t\t(create-lod-group \"");
    out.append(mesh.name);
    out.append("\" \n\t\t\t\t\t\t(lod-dists \n\t\t\t\t\t\t\t(");
    for (std::size_t k = 0; k < lods; ++k) {
      out.f32(checkedAt(mesh.lodDistances, k));
      out.put(' ');
    }
    out.append(")\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(shapes \n\t\t\t\t\t\t\t(");
    for (std::size_t k = 0; k < lods; ++k) {
      out.put('"');
      appendShapeName(out, mesh, k);
      out.append("\" ");
    }
    out.append(")\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n");
  }
}

void writeGlobalRadius(TextSink& out, const Model& model) {
  out.append("\t\t\t\t)\n\t\t\t)\n\t\t\t(set-global-radius ");
  out.f32(model.globalRadius);
  out.append(" )\n\t\t\t(add-node-obb-list \n\t\t\t\t()\n\t\t\t)\n");
}

void writeSockets(TextSink& out, const Model& model, const Options& options, Console& console) {
  if (!options.withSockets || model.sockets.empty()) return;
  console.text("Saving...Sockets...");
  out.append("    \t(add-sockets \n\t\t\t\t(\n");
  for (std::size_t i = 0; i < model.sockets.size(); ++i) {
    const Socket& s = model.socketAt(i);
    out.append("\t\t\t\t\t(socket \"");
    out.append(s.name);
    out.append("\" \n\t\t\t\t\t\t(parent \"");
    out.append(s.parentName);
    out.append("\" )\n\t\t\t\t\t\t(pos \n\t\t\t\t\t\t\t(");
    writeFloatList(out, s.position, 3);
    out.append(")\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(quat \n\t\t\t\t\t\t\t(");
    writeFloatList(out, s.rotation, 4);
    out.append(")\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(scale \n\t\t\t\t\t\t\t(");
    writeFloatList(out, s.scale, 3);
    out.append(")\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n");
  }
  out.append("\t\t\t\t)\n\t\t\t)\n");
  console.text("Done \n");
}

void writeChildModels(TextSink& out, const Model& model, const Options& options) {
  if (!options.withChildModels) return;
  out.append("(add-childmodels \n\t\t\t(\n");
  for (std::size_t i = 0; i < model.childModels.size(); ++i) {
    const ChildModel& c = model.childModelAt(i);
    out.append("\t\t\t\t(child-model \n\t\t\t\t\t(filename \"");
    if (!c.name.empty()) {
      out.append(std::string_view(c.name).substr(0, c.name.size() - 1));
      out.put('a');
    }
    out.append("\" )\n\t\t\t\t\t(save-index ");
    out.u32(c.saveIndex);
    out.append(" )\n\t\t\t\t)\n");
  }
  out.append("\t\t\t)\n\t\t)\n");
}

void writeWeightSets(TextSink& out, const Model& model, const Options& options) {
  if (!options.withWeightSets) return;
  out.append("           (anim-weightsets \n   \t\t\t(\n");
  for (std::size_t i = 0; i < model.weightSets.size(); ++i) {
    const WeightSet& w = model.weightSetAt(i);
    out.append("\t    \t\t(anim-weightset \n\t\t\t\t\t(name \"");
    out.append(upToZero(w.name));
    out.append("\" )\n\t\t\t\t\t(weights \n\t\t\t\t\t\t(");
    writeFloatList(out, w.weights.data(), w.weights.size());
    out.append(")\n\t\t\t    \t)\n\t\t    \t)\n");
  }
  out.append("\t    \t)\n\t    )\n");
}

void writeDeformers(TextSink& out, const Model& model, const Options& options, Console& console) {
  ConsoleCounter counter(console);
  std::uint32_t total = static_cast<std::uint32_t>(model.meshes.size());
  for (std::uint32_t m = 0; m < total; ++m) {
    const Mesh& mesh = model.meshes[m];
    console.text("Saving...Mesh: ");
    console.u32(m + 1);
    console.text(" of ");
    console.u32(total);
    console.text("      Lod: ");
    counter.mark();
    std::size_t lods = writtenLodCount(mesh, options);
    for (std::size_t k = 0; k < lods; ++k) {
      counter.show(static_cast<std::uint32_t>(k + 1), static_cast<std::uint32_t>(lods));
      writeDeformer(out, model, mesh, k, options);
    }
  }
}

}  // namespace

void writeLtaDocument(TextSink& out, const Model& model, const Options& options, Console& console) {
  out.append("(lt-model-0 \n\t(on-load-cmds \n\t\t(\n\t\t\t(anim-bindings \n\t\t\t\t(\n");
  writeAnimationBindings(out, model, options);
  writeNodeFlags(out, model, options);
  writeLodGroups(out, model, options);
  writeGlobalRadius(out, model);
  writeSockets(out, model, options, console);
  writeChildModels(out, model, options);
  writeWeightSets(out, model, options);
  writeDeformers(out, model, options, console);

  console.text("Saving...Bones...");
  out.append("\t\t)\n\t)\n\t(hierarchy \n\t\t(children \n\t\t\t(\n");
  writeNodeHierarchy(out, model);
  out.append("\t\t\t)\n\t\t)\n\t)\n");
  console.text("Done \n");

  for (const Mesh& mesh : model.meshes) {
    std::size_t lods = writtenLodCount(mesh, options);
    for (std::size_t k = 0; k < lods; ++k) writeShape(out, mesh, k, options);
  }

  out.append(
      "\t(tools-info \n\t\t(\n\t\t\t(compile-options \n\t\t\t\t(\n\t\t\t\t\t(compression-type 2 "
      ")\n\t\t\t\t)\n\t\t\t)\n\t\t)\n\t)\n");
  writeAnimationSets(out, model, options, console);
  out.flush();
}

}  // namespace korvex
