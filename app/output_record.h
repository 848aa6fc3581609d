// What korvex wrote, kept where it wrote it: one hidden file per output folder
// (RECORD_NAME) with a line per output: its size and content hash, and the
// model, options and layout it was made from. It lets a run tell an output of
// korvex's from one a user changed (which is kept, never replaced unseen) and
// -update tell an output made from this model with these options. The record
// is never an input and never changes an output's bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/model_output.h"
#include "app/run_options.h"
#include "app/output_plan.h"
#include "model/facts.h"
#include "model/options.h"
#include "model/run_context.h"

namespace korvex {

// The record's file name in each folder korvex writes outputs in.
inline constexpr const char* RECORD_NAME = ".korvex-record";

// What an output was made from.
struct OutputSource {
  std::string model;      // the model's identity (fileIdentity) at its conversion
  std::string modelTime;  // its modification time then, as a count of the clock's ticks ("" unknown)
  std::string options;    // the words of the options that shape the outputs (recordedOptionWords)
  std::string layout;     // the layout read, as option words ("" when nothing was read)
  ModelCounts counts;     // what was read

  // Made from the same model, at the same time, with the same options.
  bool sameConversion(const OutputSource& other) const {
    return model == other.model && modelTime == other.modelTime && options == other.options;
  }
};

struct RecordEntry {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;  // text/content_hash.h
  std::string stamp;       // fileStamp right after it was put in place
  OutputSource source;
};

// The entries of a folder's record by file name; none when the record is
// missing, damaged or not korvex's.
using RecordEntries = std::map<std::string, RecordEntry>;

// The record's text, and the entries of a record's text (none when it is
// not one).
std::string recordText(const RecordEntries& entries);
std::optional<RecordEntries> parseRecord(const std::string& text);

// The option words of options that shape what a model's outputs hold: the
// game option given (none when the layout is found), -auto and the section
// switches that are off, in one order.
std::string recordedOptionWords(const RunOptions& options);

// What the model at modelPath, with the modification time modelTime, is to
// its outputs before it is read (layout and counts still empty).
OutputSource sourceOf(const std::string& modelPath, const std::optional<std::filesystem::file_time_type>& modelTime,
                      const RunOptions& options);

// How a file at an output path stands.
enum class Standing {
  Missing,     // no file there
  Korvex,      // what the record says korvex wrote there, or a link (replaced, never written through)
  Changed,     // the record says korvex wrote other bytes there
  Unrecorded,  // a file the record has no line for
};
struct OutputStanding {
  Standing standing = Standing::Missing;
  bool regular = false;              // a regular file (not a link, a folder or a device)
  std::optional<RecordEntry> entry;  // the record's entry for it, when there is one
};
OutputStanding standingOf(const std::string& path);

// The name a file at path is kept under: ".edited" (then ".edited-2", ...
// for attempt 2, ...) before its extension (a.lta: a.edited.lta), or after a
// name that ends in ".ltb" or has no extension (b.ltb: b.ltb.edited), so that
// a kept file is never taken for a model. With sameLength (for a name as long
// as the folder allows) the mark takes the place of the stem's last bytes.
std::string keptPath(const std::string& path, unsigned attempt, bool sameLength = false);

// "Kept OUTPUT as KEPT: it was changed after korvex wrote it" (or "...:
// korvex has no record of writing it"), with a line end.
std::string keptLine(const KeptFile& kept);

// The placer of one model's conversion: every file written from the model is
// put in place under its folder's lock, a file there that is not korvex's
// moved to keptPath first, and added to the folder's record at once (so that
// another run writing there sees it).
class OutputRecorder final : public OutputPlacer {
 public:
  explicit OutputRecorder(OutputSource source);
  int place(const std::string& temporary, const std::string& output, std::uint64_t size,
            std::uint64_t hash) const override;
  void noteReading(std::uint16_t profile, const ModelCounts& counts) const override;

  // The files kept so far, in the order they were kept.
  std::vector<KeptFile> kept() const;

 private:
  int placeLocked(const std::string& temporary, const std::string& output, std::uint64_t size, std::uint64_t hash,
                  std::string& replaced) const;

  mutable OutputSource source_;  // its layout and counts once the model is read
  mutable std::mutex mutex_;  // a picture is placed from a thread of its own
  mutable std::vector<KeptFile> kept_;
};

// With -update, whether a model's planned files need it converted: skipped
// when every one is korvex's and was made from source's model, at its time,
// with its options ("up to date"), or when one was changed since korvex wrote
// it while the model is as it was and none is missing ("OUTPUT was changed
// after it was converted": converting again would only set it aside).
struct UpdateCheck {
  std::string skipped;  // why it is skipped; empty: convert it
  std::optional<RecordEntry> first;  // the record's entry of the first file (what was read), when there is one
};
UpdateCheck updateCheck(const std::vector<PlannedFile>& files, const OutputSource& source,
                        const std::optional<std::filesystem::file_time_type>& modelTime);

// The profile that the option words of a record's layout name (0 for none).
std::uint16_t profileOfWords(const std::string& words);

// Rewrites the records this process added to (under each folder's lock), so
// that superseded lines and the entries of files that are gone leave them.
void compactRecords();

// A line for each folder whose record could not be read or written since the
// last call ("Warning: korvex cannot keep its record of what it wrote in
// FOLDER (.korvex-record: REASON); -update converts its models again").
std::string recordWarnings();

}  // namespace korvex
