#include "app/find_layout.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "app/guard.h"
#include "lta/document.h"
#include "text/text_sink.h"
#include "model/layouts.h"
#include "model/model_check.h"
#include "platform/console.h"

namespace korvex {

namespace {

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

// Keeps a 64-bit hash of the text instead of the text: two documents are
// compared without holding either. The text is taken eight bytes at a time
// (a multiply and a rotation each), whatever the chunks it comes in.
class HashSink : public TextSink {
 public:
  ~HashSink() override = default;
  std::uint64_t value() {
    flush();
    std::uint64_t h = hash_;
    if (pending_ > 0) h = mix(h, word_);
    return mix(h, length_);
  }

 protected:
  void drain(const char* data, std::size_t size) override {
    length_ += size;
    std::size_t i = 0;
    for (; pending_ != 0 && i < size; ++i) take(static_cast<unsigned char>(data[i]));
    std::uint64_t h = hash_;
    for (; i + 8 <= size; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, data + i, 8);
      h = mix(h, w);
    }
    hash_ = h;
    for (; i < size; ++i) take(static_cast<unsigned char>(data[i]));
  }

 private:
  static std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
    h ^= w * 0x9e3779b97f4a7c15ULL;
    return ((h << 29) | (h >> 35)) * 0xbf58476d1ce4e5b9ULL;
  }
  // One byte into the word being filled; a full word is mixed in.
  void take(unsigned char byte) {
    word_ |= static_cast<std::uint64_t>(byte) << (8 * pending_);
    if (++pending_ < 8) return;
    hash_ = mix(hash_, word_);
    word_ = 0;
    pending_ = 0;
  }

  std::uint64_t hash_ = 0x243f6a8885a308d3ULL;
  std::uint64_t word_ = 0;
  unsigned pending_ = 0;
  std::uint64_t length_ = 0;
};

// The LTA text the run would write of model under options, as its hash: the
// text is formatted on the run's threads (written in order).
std::uint64_t textHash(const Model& model, const Options& options, const RunContext& run) {
  HashSink sink;
  Console silent(Console::Mode::Silent);
  writeLtaDocument(sink, model, options, run, silent);
  return sink.value();
}

// Notes in trial a stop it ran into; memory that runs out and a fault of
// korvex's own say nothing of the layout: they end the trials.
void recordStop(LayoutTrial& trial, const Stop& stop) {
  if (stop.status() == EXIT_OUT_OF_MEMORY || stop.status() == EXIT_KORVEX_FAILED) trial.ended = stop;
  trial.message = stop.message();
  trial.status = stop.status();
}

// Reads the whole of input under profile with every section (its console text
// into kept when given, as a terminal console would write it with
// forTerminal), then checks that the model the run would write (the same, or
// read again with the run's section switches) passes the writers' check; with
// hashed, the hash of that model's LTA text is taken.
LayoutTrial tryLayout(const ModelInput& input, std::uint16_t profile, const Options& run, unsigned threads,
                      std::optional<ModelReading>* kept, bool forTerminal, bool hashed = false) {
  LayoutTrial trial;
  trial.profile = profile;
  Options everything;  // every section switch on, no dumps
  everything.profile = profile;
  Options options = run;
  options.profile = profile;
  options.debug = false;
  const ReadingText text =
      kept == nullptr ? ReadingText::Dropped : forTerminal ? ReadingText::KeptForTerminal : ReadingText::Kept;
  ModelReading reading = readModel(input, everything, RunContext(), text);
  if (reading.stop) {
    recordStop(trial, *reading.stop);
    return trial;
  }
  trial.readWithoutStop = true;
  trial.endsAtLastByte = reading.endsAtLastByte;
  std::optional<ModelReading> part;  // what the run reads: the sections before the first one switched off
  if (!readsEverySection(run)) {
    part = readModel(input, options);
    if (part->stop) {
      recordStop(trial, *part->stop);
      return trial;
    }
  }
  const Model& written = part ? part->model : reading.model;
  std::optional<Stop> stop = runGuarded([&] {
    checkModel(written, options);
    if (!hashed) return;
    RunContext formatting;  // the text the run would write, formatted on the run's threads
    formatting.writerThreads = threads;
    trial.textHash = textHash(written, options, formatting);
  });
  if (stop) {
    recordStop(trial, *stop);
    return trial;
  }
  trial.writes = true;
  // A reading whose text was too long to keep cannot stand in for the run's:
  // the run reads the file again, its text shown as it reads.
  if (kept != nullptr && !reading.printedLost) *kept = std::move(reading);
  return trial;
}

}  // namespace

std::uint16_t readingBits(std::uint16_t profile) { return profile & (GAME_CARMS | VIEW_MODEL); }

namespace {

// A trial that ended the trials (see LayoutTrial::ended) ends them with
// nothing chosen.
bool endsTheTrials(const LayoutTrial& trial, LayoutChoice& choice) {
  if (!trial.ended) return false;
  choice = LayoutChoice();
  choice.stop = trial.ended;
  return true;
}

// The layouts after the chosen one (order[chosen]) under which the file also
// reads to its last byte and writes another text, one per text: the first in
// the order tried of the layouts that write it. Layouts that read alike are
// tried once; the chosen one's text is hashed only when another fits. Each
// trial's model is dropped before the next one is read, and so is the chosen
// one's before the first of them (the run reads the file again): the run
// never holds two models.
void findAlsoFits(const ModelInput& input, const Options& options, unsigned threads,
                  const std::vector<std::uint16_t>& order,
                  std::size_t chosen, bool forTerminal, LayoutChoice& choice) {
  std::vector<std::uint16_t> triedBits{readingBits(order[chosen])};
  std::optional<std::uint64_t> chosenHash;
  std::vector<std::uint64_t> namedHashes;  // the texts of the layouts named so far
  for (std::size_t i = chosen + 1; i < order.size(); ++i) {
    const std::uint16_t profile = order[i];
    const std::uint16_t bits = readingBits(profile);
    if (std::find(triedBits.begin(), triedBits.end(), bits) != triedBits.end()) continue;
    triedBits.push_back(bits);
    choice.reading.reset();
    const LayoutTrial trial = tryLayout(input, profile, options, threads, nullptr, forTerminal, true);
    if (endsTheTrials(trial, choice)) return;
    if (!trial.writes || !trial.endsAtLastByte) continue;
    if (!chosenHash) {
      const LayoutTrial again = tryLayout(input, order[chosen], options, threads, nullptr, forTerminal, true);
      if (endsTheTrials(again, choice)) return;
      chosenHash = again.textHash;
    }
    if (trial.textHash == *chosenHash ||
        std::find(namedHashes.begin(), namedHashes.end(), trial.textHash) != namedHashes.end()) {
      continue;
    }
    namedHashes.push_back(trial.textHash);
    choice.alsoFits.push_back(profile);
  }
}

}  // namespace

LayoutChoice chooseLayout(const ModelInput& input, const Options& options, const RunContext& run, bool forTerminal,
                          std::uint16_t skip) {
  // The winning trial's reading can stand in for the run's own only when the
  // run reads the same: every section, no dumps.
  const bool keep = readsEverySection(options) && !options.debug;
  LayoutChoice choice;
  int firstFitting = -1;
  const std::vector<std::uint16_t> order = orderAfter(headerGame(input));
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::uint16_t profile = order[i];
    if (skip != 0 && profile == skip) continue;
    std::optional<ModelReading> reading;
    const LayoutTrial trial = tryLayout(input, profile, options, run.writerThreads, keep ? &reading : nullptr, forTerminal);
    if (endsTheTrials(trial, choice)) return choice;
    choice.trials.push_back(trial);
    if (trial.writes && trial.endsAtLastByte) {
      choice.found = true;
      choice.profile = profile;
      choice.reading = std::move(reading);
      findAlsoFits(input, options, run.writerThreads, order, i, forTerminal, choice);
      return choice;
    }
    reading.reset();
    if (trial.writes && firstFitting < 0) firstFitting = static_cast<int>(choice.trials.size() - 1);
  }
  if (firstFitting >= 0) {
    choice.found = true;
    choice.profile = choice.trials[static_cast<std::size_t>(firstFitting)].profile;
  }
  return choice;
}

}  // namespace korvex
