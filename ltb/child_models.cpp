// Child-model section: u32 count K, then K - 1 names (none for K of 0 or 1),
// each a u16 length N and N bytes. K is stored as read; the entries get their
// position 1 to K - 1 as save index. The dump is written only once every name
// has been read, so a stop inside the section leaves none.
#include "ltb/child_models.h"

#include "ltb/dumps.h"
#include "model/ltb_places.h"
#include "platform/console.h"

namespace korvex {

void readChildModelSection(ByteReader& in, Model& model, const Options& options, const RunContext& run, Console& console) {
  console.text("=============================\nReading in Child Models: ...\n");
  std::uint32_t count = in.u32();
  model.childModelCount = count;

  model.childModels.clear();
  reserveFromFile(model.childModels, count == 0 ? 0 : count - 1, in, 2);
  std::string name;
  for (std::uint32_t p = 1; p < count; ++p) {
    if (run.places != nullptr) run.places->childModels.push_back(in.position());
    std::uint16_t length = in.u16();
    in.bytes(name, length);
    model.childModels.push_back(name);
  }

  if (!options.debug) return;
  DumpFile dump;
  dump.open(dumpPath(model.inputPath, "_ChildModels.txt"), run);
  dump.text("Child Count: ").u32(count - 1).newline();
  for (std::size_t i = 0; i < model.childModels.size(); ++i) dump.text(model.childModels[i]).newline();
}

}  // namespace korvex
