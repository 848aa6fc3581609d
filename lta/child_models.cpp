#include "lta/child_models.h"

#include "lta/document.h"

namespace korvex {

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

}  // namespace korvex
