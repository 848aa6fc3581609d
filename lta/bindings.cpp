/*
 * Adds the entries of the anim-bindings list, either one fixed entry or one for each animation in
 * model order. The brackets around the list are written by the caller and by the block after it.
 */
#include "lta/bindings.h"

#include "lta/fragments.h"

namespace korvex {

void addAnimationBindings(PieceSink& pieces, const Model& model, const Options& options) {
  if (!options.withAnims) {
    pieces.add(
        [](TextSink& out, Progress&) {
          out.append(
              "\t\t\t\t\t(anim-binding \n\t\t\t\t\t\t(name \" baseAnim \" )\n\t\t\t\t\t\t(dims \n\t\t\t\t\t\t\t( 10 10 10 "
              ")\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(translation \n\t\t\t\t\t\t\t( 0 0 0 )\n\t\t\t\t\t\t)\n\t\t\t\t\t\t(interp-time "
              "200 )\n\t\t\t\t\t)\n");
        },
        256);
    return;
  }
  const std::vector<Animation>& animations = model.animations;
  // The estimate allows 200 bytes for the fixed text and the time, plus six floats, three of dims
  // and three of translation. The writer refers to the model's own vector, so the model must
  // outlive the piece.
  addRangesBySize(
      pieces, animations.size(), [&](std::size_t i) { return 200 + 6 * FLOAT_BYTES + animations[i].name.size(); },
      [&animations](TextSink& out, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          const Animation& a = animations[i];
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
      });
}

}  // namespace korvex
