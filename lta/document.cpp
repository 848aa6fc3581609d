#include "lta/document.h"

#include <algorithm>

#include "lta/animation_sets.h"
#include "lta/bindings.h"
#include "lta/child_models.h"
#include "lta/console_counter.h"
#include "lta/deformer.h"
#include "lta/hierarchy.h"
#include "lta/shape.h"
#include "lta/sockets.h"
#include "lta/weight_sets.h"
#include "platform/console.h"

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
