#include "lta/sockets.h"

#include "lta/document.h"
#include "platform/console.h"

namespace korvex {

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
    appendFloatList(out, s.position, 3);
    out.append(")\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(quat \n\t\t\t\t\t\t\t(");
    appendFloatList(out, s.rotation, 4);
    out.append(")\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(scale \n\t\t\t\t\t\t\t(");
    appendFloatList(out, s.scale, 3);
    out.append(")\n\t\t\t\t\t\t)\n\t\t\t\t\t)\n");
  }
  out.append("\t\t\t\t)\n\t\t\t)\n");
  console.text("Done \n");
}

}  // namespace korvex
