// Child-model section: u32 count K, one more than the names, then K - 1
// names, each a u16 length N and N bytes. The LTA shows a name with its last
// byte as "a" (the .lta of the child), so a name that ends in ".lta" is
// packed ending in ".ltb", the file the model refers to.
#include "pack/child_models.h"

#include <string>

#include "pack/pack_stop.h"

namespace korvex {

std::string childModelFileName(std::string_view name) {
  std::string out(name);
  if (out.ends_with(".lta")) out.back() = 'b';
  return out;
}

void packChildModelSection(ByteSink& out, const Model& model, const Options& options) {
  const StringList& names = model.childModels;
  const std::size_t count = options.withChildModels ? names.size() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    checkNameLength(names[i], {PackSection::ChildModel, i, names[i]}, "file name");
  }
  checkCount(count, 0xFFFFFFFE, {}, "the child-model count");
  out.u32(static_cast<std::uint32_t>(count + 1));
  for (std::size_t i = 0; i < count; ++i) out.name(childModelFileName(names[i]));
}

}  // namespace korvex
