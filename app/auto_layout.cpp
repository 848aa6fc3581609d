#include "app/auto_layout.h"

#include <optional>

#include "app/core.h"
#include "app/guard.h"
#include "app/input_file.h"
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
void recordStop(LayoutTrial& trial, Step step) {
  std::optional<Stop> stop = runGuarded(step);
  if (!stop) return;
  if (stop->status() == EXIT_OUT_OF_MEMORY) throw *stop;
  trial.message = stop->message();
  trial.status = stop->status();
}

// The document the run would write, into a sink that discards it, with no
// console text.
class DiscardOutput : public ModelOutput {
 public:
  void write(const Model& model, const Options& options, FileResult&, Console&) override {
    Console silent(Console::Mode::Silent);
    writeLtaDocument(sink_, model, options, silent);
  }

 private:
  DiscardSink sink_;
};

// A trial's output: notes that the reading ended without a stop and where,
// then writes the model that the run would write (the same, or read again
// with the run's section switches) into a discarding sink.
class TrialOutput : public ModelOutput {
 public:
  TrialOutput(const InputFile& file, const ByteReader& in, const Options& run, LayoutTrial& trial)
      : file_(file), in_(in), run_(run), trial_(trial) {}

  void write(const Model& model, const Options&, FileResult&, Console&) override {
    trial_.readWithoutStop = true;
    trial_.endsAtLastByte = !in_.endOfFile() && in_.position() == in_.size();
    DiscardOutput discard;
    FileResult unused;
    Console silent(Console::Mode::Silent);
    if (readsEverySection(run_)) {
      discard.write(model, run_, unused, silent);
    } else {
      Model part;  // what the run reads: the sections before the first one switched off
      Options options = run_;
      ByteReader in(file_.file(), file_.size());
      convertModel({&in, nullptr, {}}, part, options, silent, discard, unused);
    }
    trial_.writes = true;
  }

 private:
  const InputFile& file_;
  const ByteReader& in_;
  const Options& run_;
  LayoutTrial& trial_;
};

// Converts the whole file under profile into model with every section read
// (the reading's console text and summary into printed when asked for, as a
// terminal console would write it with forTerminal); the output writes the
// model that the run would write into a discarding sink.
LayoutTrial tryLayout(const InputFile& file, std::uint16_t profile, const Options& run, Model& model,
                      std::string* printed, bool forTerminal) {
  LayoutTrial trial;
  trial.profile = profile;
  Options everything;  // every section switch on, no dumps
  everything.profile = profile;
  Options options = run;
  options.profile = profile;
  options.debug = false;
  options.writerThreads = 1;  // the discarding sink formats nothing: threads would only add work
  Console reading(printed != nullptr ? Console::Mode::Capture : Console::Mode::Silent);
  reading.setTerminal(forTerminal);
  recordStop(trial, [&] {
    ByteReader in(file.file(), file.size());
    TrialOutput output(file, in, options, trial);
    FileResult unused;
    convertModel({&in, nullptr, {}}, model, everything, reading, output, unused);
  });
  if (trial.readWithoutStop && printed != nullptr) *printed = reading.captured();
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
        choice.printed = std::move(text);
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
