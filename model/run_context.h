// What a run sets for the conversion of one model that is no user option: the
// threads that format one document, and where and how the files written from
// the model are put in place. The reader's dumps, the writers and the output
// files take it beside the Options.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace korvex {

struct ModelCounts;
struct LtbPlaces;

// Says whether a dump named after the file's content (a LOD's dump, named
// after its mesh) may be created: it replaces no input of the run and no file
// the run means to write.
class DumpFilter {
 public:
  virtual bool allows(const std::string& path) const = 0;

 protected:
  ~DumpFilter() = default;
};

// Puts a finished file in place of the output it was written for: the bytes
// are in temporary (beside output), size of them with the hash hash
// (text/content_hash.h). Renames temporary onto output, keeping the file
// there first when it is not one korvex wrote, and notes what it wrote.
// Returns 0 or the errno value of the failure.
class OutputPlacer {
 public:
  virtual int place(const std::string& temporary, const std::string& output, std::uint64_t size,
                    std::uint64_t hash) const = 0;
  // What was read, once the model is read (before its outputs are written).
  virtual void noteReading(std::uint16_t profile, const ModelCounts& counts) const = 0;

 protected:
  ~OutputPlacer() = default;
};

struct RunContext {
  unsigned writerThreads = 1;  // threads that format one document (a single model: -jobs N; folder mode: 1)
  const DumpFilter* dumpFilter = nullptr;  // the run's, for the dumps of -debug; none: every one may be made
  const OutputPlacer* placer = nullptr;    // the model's, for every file written from it; none: a plain rename
  // The model's modification time, given to every file written from it (so
  // that an output newer than its model is one changed since); none: the
  // time of the write.
  std::optional<std::filesystem::file_time_type> outputTime;
  // Filled by the reader with where each value lies in the file, for packing
  // an edited model over it; none (the default): nothing is recorded.
  LtbPlaces* places = nullptr;
};

}  // namespace korvex
