#include "app/auto_layout.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "app/core.h"
#include "app/guard.h"
#include "app/input_file.h"
#include "lta/document.h"
#include "lta/memory_sink.h"
#include "ltb/byte_reader.h"
#include "ltb/reader.h"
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

// The document the run would write, with no console text: into a sink that
// discards it, or with hashed into one that keeps its hash.
class DiscardOutput : public ModelOutput {
 public:
  explicit DiscardOutput(bool hashed = false) : hashed_(hashed) {}
  void write(const Model& model, const Options& options, FileResult&, Console&) override {
    Console silent(Console::Mode::Silent);
    if (hashed_) {
      HashSink sink;
      writeLtaDocument(sink, model, options, silent);
      hash_ = sink.value();
    } else {
      writeLtaDocument(discard_, model, options, silent);
    }
  }
  std::uint64_t hash() const { return hash_; }

 private:
  bool hashed_;
  DiscardSink discard_;
  std::uint64_t hash_ = 0;
};

// A trial's output: notes that the reading ended without a stop and where,
// then writes the model that the run would write (the same, or read again
// with the run's section switches) into a discarding sink.
class TrialOutput : public ModelOutput {
 public:
  TrialOutput(const InputFile& file, const ByteReader& in, const Options& run, LayoutTrial& trial, bool hashed)
      : file_(file), in_(in), run_(run), trial_(trial), hashed_(hashed) {}

  void write(const Model& model, const Options&, FileResult&, Console&) override {
    trial_.readWithoutStop = true;
    trial_.endsAtLastByte = !in_.endOfFile() && in_.position() == in_.size();
    DiscardOutput discard(hashed_);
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
    trial_.textHash = discard.hash();
  }

 private:
  const InputFile& file_;
  const ByteReader& in_;
  const Options& run_;
  LayoutTrial& trial_;
  bool hashed_;
};

// Converts the whole file under profile into model with every section read
// (the reading's console text and summary into printed when asked for, as a
// terminal console would write it with forTerminal); the output writes the
// model that the run would write into a discarding sink (with hashed, into
// one that keeps the hash of its text).
LayoutTrial tryLayout(const InputFile& file, std::uint16_t profile, const Options& run, Model& model,
                      std::string* printed, bool forTerminal, bool hashed = false) {
  LayoutTrial trial;
  trial.profile = profile;
  Options everything;  // every section switch on, no dumps
  everything.profile = profile;
  Options options = run;
  options.profile = profile;
  options.debug = false;
  // The discarding sink formats nothing: threads would only add work. A
  // hashed text is formatted, on the run's threads (written in order).
  if (!hashed) options.writerThreads = 1;
  Console reading(printed != nullptr ? Console::Mode::Capture : Console::Mode::Silent);
  reading.setTerminal(forTerminal);
  recordStop(trial, [&] {
    ByteReader in(file.file(), file.size());
    TrialOutput output(file, in, options, trial, hashed);
    FileResult unused;
    convertModel({&in, nullptr, {}}, model, everything, reading, output, unused);
  });
  if (trial.readWithoutStop && printed != nullptr) *printed = reading.captured();
  return trial;
}

}  // namespace

std::uint16_t readingBits(std::uint16_t profile) { return profile & (GAME_CARMS | VIEW_MODEL); }

namespace {

// The layouts after the chosen one (order[chosen]) under which the file also
// reads to its last byte and writes another text, one per text: the first in
// the order tried of the layouts that write it. Layouts that read alike are
// tried once; the chosen one's text is hashed only when another fits. Each
// trial's model is dropped before the next one is read, and so is the chosen
// one's before the first of them (the run reads the file again): the run
// never holds two models.
void findAlsoFits(const InputFile& file, const Options& options, const std::vector<std::uint16_t>& order,
                  std::size_t chosen, bool forTerminal, LayoutChoice& choice) {
  std::vector<std::uint16_t> triedBits{readingBits(order[chosen])};
  std::optional<std::uint64_t> chosenHash;
  std::vector<std::uint64_t> namedHashes;  // the texts of the layouts named so far
  for (std::size_t i = chosen + 1; i < order.size(); ++i) {
    const std::uint16_t profile = order[i];
    const std::uint16_t bits = readingBits(profile);
    if (std::find(triedBits.begin(), triedBits.end(), bits) != triedBits.end()) continue;
    triedBits.push_back(bits);
    choice.model.reset();
    choice.printed.clear();
    LayoutTrial trial;
    {
      Model model;
      trial = tryLayout(file, profile, options, model, nullptr, forTerminal, true);
    }
    if (!trial.writes || !trial.endsAtLastByte) continue;
    if (!chosenHash) {
      Model model;
      chosenHash = tryLayout(file, order[chosen], options, model, nullptr, forTerminal, true).textHash;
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

LayoutChoice chooseLayout(const InputFile& file, const Options& options, bool forTerminal, std::uint16_t skip) {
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
  std::vector<std::uint16_t> order = orderAfter(first);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::uint16_t profile = order[i];
    if (skip != 0 && profile == skip) continue;
    std::string text;
    LayoutTrial trial;
    {
      Model model;
      trial = tryLayout(file, profile, options, model, keep ? &text : nullptr, forTerminal);
      choice.trials.push_back(trial);
      if (trial.writes && trial.endsAtLastByte) {
        choice.found = true;
        choice.profile = profile;
        if (keep) {
          choice.model = std::move(model);
          choice.printed = std::move(text);
        }
      }
    }
    if (choice.found) {
      findAlsoFits(file, options, order, i, forTerminal, choice);
      return choice;
    }
    if (trial.writes && firstFitting < 0) firstFitting = static_cast<int>(choice.trials.size() - 1);
  }
  if (firstFitting >= 0) {
    choice.found = true;
    choice.profile = choice.trials[static_cast<std::size_t>(firstFitting)].profile;
  }
  return choice;
}

}  // namespace korvex
