// Finding a model's layout: -auto reads the file under each layout (no
// console text, no dumps) and takes the one that fits; a run without a game
// option whose header's layout does not fit takes the first other one that
// does (the fallback). Every trial reads through readModel from the one open
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/read_model.h"
#include "model/stop.h"
#include "model/options.h"

namespace korvex {

struct LayoutTrial {
  std::uint16_t profile = 0;
  bool readWithoutStop = false;
  bool endsAtLastByte = false;
  bool writes = false;  // the model read also passes the writers' check (model/model_check) under the run's options
  std::uint64_t textHash = 0;  // with a hashing trial: the hash of the LTA text the run would write
  std::string message;  // the stop's message, when there was one
  int status = 0;
  // A stop that says nothing of the layout (memory that ran out, a fault of
  // korvex's own): it ends the trials.
  std::optional<Stop> ended;
};

struct LayoutChoice {
  bool found = false;
  std::uint16_t profile = 0;
  std::vector<LayoutTrial> trials;  // in the order tried
  // The chosen trial's reading (its console text kept), when the run can go
  // on with it instead of reading the file again: the trial ended at the last
  // byte and the run reads every section, without dumps.
  std::optional<ModelReading> reading;
  // The later layouts under which the whole file also reads to its last byte
  // and writes, but into an LTA text other than the chosen one's: one per
  // such text (the first tried that writes it), in the order tried.
  std::vector<std::uint16_t> alsoFits;
  // A trial's stop that ended the trials (memory, a fault of korvex's own):
  // the layouts were not all tried, and none is chosen.
  std::optional<Stop> stop;
};

// Reads every section of input under each layout in the order tried: the game
// the header names first, then the others in the order of LAYOUTS, each
// without and with view. A layout fits when the model read under it also
// passes the writers' check with the run's options. Chooses the first fitting
// layout whose reading ends exactly at the last byte, else the first fitting
// one. With forTerminal the kept console text has its names escaped as a
// terminal console writes them (Console::name). A trial that runs out of
// memory, or meets a fault of korvex's own, ends the trials with that stop
// (LayoutChoice::stop). A layout chosen for
// ending at the last byte is checked against the later ones: those that also
// end there and write another text are noted in alsoFits, one per text
// (layouts that read and write alike are tried once). skip (when not 0) is a
// layout the run has tried already.
// The texts are hashed as they are formatted, on run.writerThreads threads.
LayoutChoice chooseLayout(const ModelInput& input, const Options& options, const RunContext& run,
                          bool forTerminal = false, std::uint16_t skip = 0);

// The profile bits that the reader and the writers act on: two layouts with
// the same bits read the same bytes the same way and write the same text.
std::uint16_t readingBits(std::uint16_t profile);

}  // namespace korvex
