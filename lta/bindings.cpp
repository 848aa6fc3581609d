#include "lta/bindings.h"

#include "lta/document.h"

namespace korvex {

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

}  // namespace korvex
