// Weight-set section: u32 set count S, then S sets of
//   u16 name length N, N name bytes, u32 weight count M, M x f32 weights.
// Both counts are claims: the arrays grow as sets and weights are really read,
// so a count beyond the file ends in the end-of-file stop.
#include "ltb/weight_sets.h"

#include "ltb/dumps.h"
#include "model/ltb_places.h"
#include "platform/console.h"

namespace korvex {

void readWeightSetSection(ByteReader& in, Model& model, const Options& options, const RunContext& run, Console& console) {
  console.text("=============================\nReading in Weight Sets: ...\n");
  std::uint32_t setCount = in.u32();

  DumpFile dump;
  if (options.debug) dump.open(dumpPath(model.inputPath, "_WeightSets.txt"), run);
  dump.text("Weight Sets: ").u32(setCount).newline();

  reserveFromFile(model.weightSets, setCount, in, 2 + 4);
  std::string name;
  for (std::uint32_t s = 0; s < setCount; ++s) {
    if (run.places != nullptr) run.places->weightSets.push_back(in.position());
    std::uint16_t length = in.u16();
    in.bytes(name, length);
    dump.text(name);

    std::uint32_t weightCount = in.u32();
    model.weightSets.reserveWeights(static_cast<std::size_t>(std::min<std::uint64_t>(weightCount, in.remaining() / 4)));
    for (std::uint32_t j = 0; j < weightCount; ++j) {
      float w = in.f32();
      model.weightSets.addWeight(w);
      if (j % 5 == 0) dump.newline();
      dump.general(w).text(" ");
    }
    // The set is in the model only once all of its weights are read.
    model.weightSets.add(name);
    dump.newline();
  }
}

}  // namespace korvex
