// The one step that reads a model: readModel gives everything a reading gives
// (the model, its console text, the layout read, where it ended) or the stop
// it ended with. The single run, -auto's trials, the no-game-option fallback,
// -info, folder mode and the bytes of the fuzzer all read through it, from a
// ModelInput: the model file opened once for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/input_file.h"
#include "model/model.h"
#include "model/options.h"
#include "model/run_context.h"
#include "model/stop.h"

namespace korvex {

class ByteReader;
class Console;

// The bytes of one model: a file opened once (every reading of the run goes
// through the same open file) or bytes in memory.
class ModelInput {
 public:
  // Opens the file at path; a file that does not open stops as InputFile does.
  // The model read from it is named name (its dumps are named after it).
  ModelInput(const std::string& path, const std::string& name);
  // Bytes in memory, which must outlive the input.
  ModelInput(const std::uint8_t* data, std::size_t size, std::string name = std::string());

  const std::string& name() const { return name_; }
  std::uint64_t size() const { return size_; }
  // A reader from the first byte; one reading at a time.
  std::unique_ptr<ByteReader> reader() const;
  // Up to n bytes from the first byte on (fewer when the input is shorter, or
  // when the file gives fewer).
  std::vector<std::uint8_t> head(std::size_t n) const;

 private:
  std::optional<InputFile> file_;
  const std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
  std::string name_;
};

// The most console text a reading keeps: a model's reading prints a few
// hundred KiB at most, a file of long repeated names far more.
constexpr std::size_t KEPT_TEXT_LIMIT = std::size_t{4} << 20;

// The console text of a reading: dropped, or kept as a file or a pipe gets
// it, or as a terminal gets it (names escaped, see Console::name), or shown
// on a console as it is read (held nowhere: the text of a file made to be
// hostile can be hundreds of times its size).
enum class ReadingText { Dropped, Kept, KeptForTerminal, Shown };

struct ModelReading {
  Model model;                // as far as it was read
  std::string printed;        // the reader's console text (when kept)
  bool printedLost = false;   // the text to keep went past KEPT_TEXT_LIMIT: printed is empty
  std::uint16_t profile = 0;  // the layout read: the one named, with the header's game when none was
  bool incomplete = false;    // read without a stop, but the bytes end inside the last value read
  bool endsAtLastByte = false;  // read without a stop exactly to the last byte
  std::optional<Stop> stop;   // what the reading ended with, if it stopped
};

// Reads the model of input under options: every section in file order up to
// the first one switched off, under the layout options.profile names, or under
// the game the header's version names when it names none. Nothing is thrown:
// a stop ends up in the reading.
// The dumps of -debug are placed as run says; with ReadingText::Shown the
// text goes to shownOn.
ModelReading readModel(const ModelInput& input, const Options& options, const RunContext& run = RunContext(),
                       ReadingText text = ReadingText::Dropped, Console* shownOn = nullptr);

// For a model whose reading stopped: the stop that names the cause when the
// file is empty ("PATH is empty"), or when its first bytes are text ("PATH is
// not an LTB model"), which no header is under any layout.
std::optional<Stop> headerStop(const ModelInput& input, const std::string& path);

// The game the header's version number names (that of other versions for a
// header too short to hold one).
std::uint16_t headerGame(const ModelInput& input);

// The header's version number, when the file is long enough to hold it.
std::optional<std::uint16_t> headerVersion(const ModelInput& input);

}  // namespace korvex
