/*
 * Lays out the whole LTA document as an ordered run of pieces and drives it to the output, inline
 * or over a thread pool. The node flags, LOD groups and global radius each start by closing the
 * lists that the block before left open, so the order of calls in addLtaDocument is part of the
 * syntax. A piece may run after the function that added it has returned, so pieces refer to the
 * model and options and copy loop counters. Console text travels inside the pieces and so keeps
 * its place among them.
 */
#include "lta/document.h"

#include <algorithm>
#include <exception>

#include "lta/animation_sets.h"
#include "lta/bindings.h"
#include "lta/child_models.h"
#include "lta/deformer.h"
#include "lta/fragments.h"
#include "lta/hierarchy.h"
#include "lta/piece_pool.h"
#include "lta/shape.h"
#include "lta/sockets.h"
#include "lta/weight_sets.h"
#include "model/model_check.h"

namespace korvex {

namespace {

void addNodeFlags(PieceSink& pieces, const Model& model, const Options& options) {
  addText(pieces, "\t\t\t\t)\n\t\t\t)\n\t\t\t(set-node-flags \n\t\t\t\t(\n");
  // The size lambda runs during this call and may capture everything by reference; the writing
  // lambda is kept in the pieces and captures just the model.
  addRangesBySize(
      pieces, writtenBoneCount(model, options), [&](std::size_t i) { return 12 + model.bones[i].name.size(); },
      [&model](TextSink& out, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          out.append("\t\t\t\t\t(\"");
          out.append(model.boneAt(i).name);
          out.append("\" 0 )\n");
        }
      });
}

void writeLodGroup(TextSink& out, const Mesh& mesh, const Options& options) {
  std::size_t lods = writtenLodCount(mesh, options);
  out.append("\t\t\t\t\t(create-lod-group \"");
  out.append(mesh.name);
  out.append("\" \n\t\t\t\t\t\t(lod-dists \n\t\t\t\t\t\t\t(");
  // Both loops run over the same k, so a distance and a shape name pair up by position. Three LODs
  // of a mesh named Body list Body, Body_0 and Body_1, built by the same function as the
  // deformers' targets.
  for (std::size_t k = 0; k < lods; ++k) {
    out.f32(lodDistance(mesh, k));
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

void addLodGroups(PieceSink& pieces, const Model& model, const Options& options) {
  pieces.add(
      [&model](TextSink& out, Progress&) {
        out.append("\t\t\t\t)\n\t\t\t)\n\t\t\t(set-command-string \"");
        out.append(model.commandString);
        out.append("\" )\n\t\t\t(lod-groups \n\t\t\t\t(\n");
      },
      80 + model.commandString.size());
  addRangesBySize(
      pieces, model.meshes.size(),
      [&](std::size_t m) {
        // A mesh with a 4-letter name and 3 LODs is estimated at 120 + 4 + 3 * (12 + 4 + 10) = 202
        // bytes.
        const Mesh& mesh = model.meshes[m];
        return 120 + mesh.name.size() + writtenLodCount(mesh, options) * (FLOAT_BYTES + mesh.name.size() + 10);
      },
      [&model, &options](TextSink& out, std::size_t begin, std::size_t end) {
        for (std::size_t m = begin; m < end; ++m) writeLodGroup(out, model.meshes[m], options);
      });
}

void addGlobalRadius(PieceSink& pieces, const Model& model) {
  pieces.add(
      [&model](TextSink& out, Progress&) {
        out.append("\t\t\t\t)\n\t\t\t)\n\t\t\t(set-global-radius ");
        out.f32(model.globalRadius);
        out.append(" )\n\t\t\t(add-node-obb-list \n\t\t\t\t()\n\t\t\t)\n");
      },
      100);
}

void addDeformers(PieceSink& pieces, const Model& model, const Options& options) {
  std::uint32_t total = static_cast<std::uint32_t>(model.meshes.size());
  for (std::uint32_t m = 0; m < total; ++m) {
    const Mesh& mesh = model.meshes[m];
    std::size_t lods = writtenLodCount(mesh, options);
    // Adds no document text, hence the estimate of 0. m is captured by value because the loop has
    // moved on by the time a pooled piece runs. The mark comes last, so that the LOD counters land
    // right behind the label.
    pieces.add(
        [m, total](TextSink&, Progress& progress) {
          progress.text("Saving...Mesh: ");
          progress.u32(m + 1);
          progress.text(" of ");
          progress.u32(total);
          progress.text("      Lod: ");
          progress.mark();
        },
        0);
    for (std::size_t k = 0; k < lods; ++k) {
      pieces.add(
          [k, lods](TextSink&, Progress& progress) {
            progress.show(static_cast<std::uint32_t>(k + 1), static_cast<std::uint32_t>(lods));
          },
          0);
      addDeformer(pieces, model, mesh, k, options);
    }
  }
}

// The nodes' text grows with their depth, at most their number: a tree of
// many bones is estimated large and so written straight to the sink.
std::size_t hierarchyBytes(const Model& model) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < model.bones.size(); ++i) {
    bytes += 300 + model.bones[i].name.size() + 52 * std::min(i, MAX_NODE_DEPTH);
    // Past this size the pool streams the piece whatever the exact figure, so counting further
    // would change nothing.
    if (bytes > STREAMED_BYTES) break;
  }
  return bytes;
}

}  // namespace

void addLtaDocument(PieceSink& pieces, const Model& model, const Options& options) {
  addText(pieces, "(lt-model-0 \n\t(on-load-cmds \n\t\t(\n\t\t\t(anim-bindings \n\t\t\t\t(\n");
  addAnimationBindings(pieces, model, options);
  addNodeFlags(pieces, model, options);
  addLodGroups(pieces, model, options);
  addGlobalRadius(pieces, model);
  addSockets(pieces, model, options);
  addChildModels(pieces, model, options);
  addWeightSets(pieces, model, options);
  addDeformers(pieces, model, options);

  // The hierarchy is a single piece because one cursor walks the whole tree and cannot start in
  // the middle. A failure in the walk leaves "Done" unwritten.
  pieces.add(
      [&model](TextSink& out, Progress& progress) {
        progress.text("Saving...Bones...");
        out.append("\t\t)\n\t)\n\t(hierarchy \n\t\t(children \n\t\t\t(\n");
        writeNodeHierarchy(out, model);
        out.append("\t\t\t)\n\t\t)\n\t)\n");
        progress.text("Done \n");
      },
      hierarchyBytes(model));

  for (const Mesh& mesh : model.meshes) {
    std::size_t lods = writtenLodCount(mesh, options);
    for (std::size_t k = 0; k < lods; ++k) addShape(pieces, mesh, k, options);
  }

  addText(pieces,
          "\t(tools-info \n\t\t(\n\t\t\t(compile-options \n\t\t\t\t(\n\t\t\t\t\t(compression-type 2 "
          ")\n\t\t\t\t)\n\t\t\t)\n\t\t)\n\t)\n");
  addAnimationSets(pieces, model, options);
}

void writeLtaDocument(TextSink& out, const Model& model, const Options& options, const RunContext& run,
                      Console& console) {
  ConsoleProgress progress(console);
  writeLtaDocument(out, model, options, run, progress);
}

void writeLtaDocument(TextSink& out, const Model& model, const Options& options, const RunContext& run,
                      Progress& progress, std::size_t batchBytes) {
  // PiecePool needs at least 2 threads, the caller's included, so 0 and 1 both run the pieces
  // inline.
  if (run.writerThreads <= 1) {
    InlinePieces pieces(out, progress);
    addLtaDocument(pieces, model, options);
  } else {
    PiecePool pool(out, progress, run.writerThreads, batchBytes);
    // A stop while the pieces are added comes after the pieces before it:
    // those are written first, as they would be one after another.
    std::exception_ptr failure;
    try {
      addLtaDocument(pool, model, options);
    } catch (...) {
      failure = std::current_exception();
    }
    // Needed after a failure too. If a writer threw while adding, this writes the pieces added
    // before it. If the pool itself threw from add, this returns at once. If an earlier piece
    // fails only now, its exception leaves from here and replaces the stored one, so the first
    // failure in document order is reported.
    pool.finish();
    if (failure) std::rethrow_exception(failure);
  }
  out.flush();
}

}  // namespace korvex
