/*
 * Adds one child-model entry per name between an opening and a closing piece, which are added even
 * when there are no names.
 */
#include "lta/child_models.h"

#include "lta/fragments.h"

namespace korvex {

void addChildModels(PieceSink& pieces, const Model& model, const Options& options) {
  if (!options.withChildModels) return;
  pieces.add([](TextSink& out, Progress&) { out.append("(add-childmodels \n\t\t\t(\n"); }, 32);
  addRangesBySize(
      pieces, model.childModels.size(), [&](std::size_t i) { return 80 + model.childModels[i].size(); },
      [&model](TextSink& out, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          const std::string_view name = model.childModels.at(i);
          out.append("\t\t\t\t(child-model \n\t\t\t\t\t(filename \"");
          // The last character is replaced by an a, whatever it was, so x.ltb is written as x.lta.
          // An empty name leaves empty quotes and still uses up its save-index.
          if (!name.empty()) {
            out.append(name.substr(0, name.size() - 1));
            out.put('a');
          }
          out.append("\" )\n\t\t\t\t\t(save-index ");
          out.u32(static_cast<std::uint32_t>(i + 1));  // the entry's position in the section
          out.append(" )\n\t\t\t\t)\n");
        }
      });
  pieces.add([](TextSink& out, Progress&) { out.append("\t\t\t)\n\t\t)\n"); }, 16);
}

}  // namespace korvex
