#include "app/auto_layout.h"

#include <optional>

#include "app/input_file.h"
#include "app/guard.h"
#include "lta/document.h"
#include "lta/text_sink.h"
#include "ltb/header.h"
#include "ltb/input.h"
#include "model/layouts.h"
#include "platform/console.h"

namespace korvex {

namespace {

std::uint16_t gameNamedBy(ByteReader& in) {
  try {
    return detectGame(in);
  } catch (const Stop&) {
    return layoutOfOtherVersions().game;  // a header too short to name a version
  }
}

std::vector<std::uint16_t> orderAfter(std::uint16_t first) {
  std::vector<std::uint16_t> order;
  auto add = [&order](std::uint16_t game) {
    order.push_back(game);
    order.push_back(static_cast<std::uint16_t>(game | VIEW_MODEL));
  };
  add(first);
  for (const Layout& layout : LAYOUTS) {
    if (layout.game != first) add(layout.game);
  }
  return order;
}

bool readsEverySection(const Options& o) {
  return o.withBones && o.withWeightSets && o.withChildModels && o.withAnims && o.withSockets;
}

// Runs step, turning its stop into the trial's message and status. Memory
// that runs out says nothing of the layout: that stop ends the trials.
template <class Step>
bool recordStop(LayoutTrial& trial, Step step) {
  std::optional<Stop> stop = runGuarded(step);
  if (!stop) return true;
  if (stop->status() == EXIT_OUT_OF_MEMORY) throw *stop;
  trial.message = stop->message();
  trial.status = stop->status();
  return false;
}

// Reads the whole file under profile into model, then writes the model that
// the run would write (the same, or read with the run's section switches) into
// a discarding sink. readerText gets the reader's console text when asked for,
// as a terminal console would write it with forTerminal.
LayoutTrial tryLayout(const InputFile& file, std::uint16_t profile, const Options& run, Model& model,
                      std::string* readerText, bool forTerminal) {
  LayoutTrial trial;
  trial.profile = profile;
  Options everything;  // every section switch on, no dumps
  everything.profile = profile;
  Console reading(readerText != nullptr ? Console::Mode::Capture : Console::Mode::Silent);
  reading.setTerminal(forTerminal);
  trial.readWithoutStop = recordStop(trial, [&] {
    ByteReader in(file.file(), file.size());
    readLtbBytes(in, model, everything, reading);
    trial.endsAtLastByte = !in.endOfFile() && in.position() == in.size();
  });
  if (!trial.readWithoutStop) return trial;
  if (readerText != nullptr) *readerText = reading.captured();

  Options options = run;
  options.profile = profile;
  options.debug = false;
  options.writerThreads = 1;  // the discarding sink formats nothing: threads would only add work
  Console silent(Console::Mode::Silent);
  trial.writes = recordStop(trial, [&] {
    DiscardSink sink;
    if (readsEverySection(options)) {
      writeLtaDocument(sink, model, options, silent);
      return;
    }
    Model part;  // what the run reads: the sections before the first one switched off
    ByteReader in(file.file(), file.size());
    readLtbBytes(in, part, options, silent);
    writeLtaDocument(sink, part, options, silent);
  });
  return trial;
}

}  // namespace

LayoutChoice chooseLayout(const InputFile& file, const Options& options, bool forTerminal) {
  std::uint16_t first;
  {
    ByteReader in(file.file(), file.size());
    first = gameNamedBy(in);
  }
  // The winning trial's model can stand in for the run's own reading only
  // when the run reads the same: every section, no dumps.
  bool keep = readsEverySection(options) && !options.debug;
  LayoutChoice choice;
  int firstFitting = -1;
  for (std::uint16_t profile : orderAfter(first)) {
    Model model;
    std::string text;
    LayoutTrial trial = tryLayout(file, profile, options, model, keep ? &text : nullptr, forTerminal);
    choice.trials.push_back(trial);
    if (!trial.writes) continue;
    if (trial.endsAtLastByte) {
      choice.found = true;
      choice.profile = profile;
      if (keep) {
        choice.model = std::move(model);
        choice.readerText = std::move(text);
      }
      return choice;
    }
    if (firstFitting < 0) firstFitting = static_cast<int>(choice.trials.size() - 1);
  }
  if (firstFitting >= 0) {
    choice.found = true;
    choice.profile = choice.trials[static_cast<std::size_t>(firstFitting)].profile;
  }
  return choice;
}

}  // namespace korvex
