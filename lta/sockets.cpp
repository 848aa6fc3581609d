/*
 * Writes a model's sockets as one block, handed over as an opening piece, ranges of sockets and a
 * closing piece. Pieces may run after addSockets has returned, so the model they refer to must
 * outlive them. Console text sits in the outer two alone, and so appears once however many ranges
 * there are.
 */
#include "lta/sockets.h"

#include "lta/fragments.h"

namespace korvex {

void addSockets(PieceSink& pieces, const Model& model, const Options& options) {
  if (!options.withSockets || model.sockets.empty()) return;
  pieces.add(
      [](TextSink& out, Progress& progress) {
        progress.text("Saving...Sockets...");
        out.append("    \t(add-sockets \n\t\t\t\t(\n");
      },
      32);
  addRangesBySize(
      pieces, model.sockets.size(),
      [&](std::size_t i) {
        const Socket& s = model.sockets[i];
        // Ten floats: position 3, rotation 4, scale 3. That gives 200 + 10 * 13 = 330 bytes plus
        // both names; the estimate steers only the cutting and batching, not the text.
        return 200 + 10 * (FLOAT_BYTES + 1) + s.name.size() + model.socketParent(s).size();
      },
      [&model](TextSink& out, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          const Socket& s = model.socketAt(i);
          out.append("\t\t\t\t\t(socket \"");
          out.append(s.name);
          out.append("\" \n\t\t\t\t\t\t(parent \"");
          out.append(model.socketParent(s));
          out.append("\" )\n\t\t\t\t\t\t(pos \n\t\t\t\t\t\t\t(");
          appendFloatList(out, s.position, 3);
          out.append(")\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(quat \n\t\t\t\t\t\t\t(");
          appendFloatList(out, s.rotation, 4);
          out.append(")\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(scale \n\t\t\t\t\t\t\t(");
          appendFloatList(out, s.scale, 3);
          out.append(")\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n");
        }
      });
  pieces.add(
      [](TextSink& out, Progress& progress) {
        out.append("\t\t\t\t)\n\t\t\t)\n");
        progress.text("Done \n");
      },
      16);
}

}  // namespace korvex
