#include "app/pack_model.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/guard.h"
#include "app/info.h"
#include "app/input_file.h"
#include "app/output_files.h"
#include "app/output_record.h"
#include "app/read_model.h"
#include "model/facts.h"
#include "model/layouts.h"
#include "model/ltb_places.h"
#include "model/model.h"
#include "model/stop.h"
#include "pack/on_base.h"
#include "pack/pack_stop.h"
#include "parse/document.h"
#include "parse/tokens.h"
#include "platform/console.h"
#include "platform/files.h"
#include "preview/picture.h"
#include "text/byte_strings.h"
#include "text/number_format.h"

namespace korvex {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The document at path, read a window at a time from the open file.
class DocumentFile final : public LtaSource {
 public:
  explicit DocumentFile(const InputFile& input, const std::string& path) : input_(input), path_(path) {}
  std::size_t read(char* to, std::size_t size) override {
    const std::size_t got = std::fread(to, 1, size, input_.file());
    if (got == 0 && std::ferror(input_.file())) throw fileStop(FileStep::Open, path_, systemReason(errno));
    return got;
  }

 private:
  const InputFile& input_;
  const std::string& path_;
};

// The name the refusal of an output suggests instead: NAME.packed.ltb.
std::string packedNameFor(const std::string& output) {
  const bool ltb = asciiLowerCase(output).ends_with(".ltb");
  return (ltb ? output.substr(0, output.size() - 4) : output) + ".packed.ltb";
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The block of the document that writes the record a packing stop names (a
// mesh's LOD its shape, a bone its transform, an animation its animset, ...),
// found by counting those blocks in the order the writer writes them; the
// document's first block for the header. None when the count falls short.
std::optional<Place> placeOf(const PackRecord& record, const Model& model, LtaSource& source,
                             const std::string& path) {
  std::string_view word = LTA_DOCUMENT_START.substr(1);
  std::size_t nth = 0;
  switch (record.section) {
    case PackSection::Header: break;
    case PackSection::Mesh:
      word = "shape";
      for (std::size_t i = 0; i < record.index && i < model.meshes.size(); ++i) nth += model.meshes[i].lods.size();
      nth += record.lod.value_or(0);
      break;
    case PackSection::Bone: word = "transform", nth = record.index; break;
    case PackSection::WeightSet: word = "anim-weightset", nth = record.index; break;
    case PackSection::ChildModel: word = "child-model", nth = record.index; break;
    case PackSection::Animation: word = "animset", nth = record.index; break;
    case PackSection::Socket: word = "socket", nth = record.index; break;
  }
  LtaTokens tokens(source, path);
  std::optional<Place> open;
  std::size_t seen = 0;
  for (; tokens.token() != Token::End; tokens.advance()) {
    if (tokens.token() == Token::Open) {
      open = tokens.place();
      continue;
    }
    if (open && tokens.token() == Token::Word && tokens.text() == word && seen++ == nth) return open;
    open.reset();
  }
  return std::nullopt;
}

// The stop of what the layout cannot hold, at the place of its record in the
// document ("PATH:LINE:COLUMN: Cannot pack ..."), as the parser's stops name
// theirs.
Stop placedStop(const PackStop& stop, const Model& model, const InputFile& input, const std::string& path) {
  std::optional<Place> place;
  try {
    if (std::fseek(input.file(), 0, SEEK_SET) == 0) {
      DocumentFile again(input, path);
      place = placeOf(stop.record(), model, again, path);
    }
  } catch (const Stop&) {
    // The document parsed a moment ago: a file changed since is named without a place.
  }
  const std::string at =
      place ? path + ":" + decimalText(place->line) + ":" + decimalText(place->column) + ": " : path + ": ";
  return Stop(at + stop.message(), stop.status(), Stop::Shown::Banner, stop.recorded(), stop.raised());
}

// The LTB file of -base, read as a conversion reads it, with the places of
// its values: under the run's game option, or the game its header names.
struct BaseFile {
  std::vector<std::uint8_t> bytes;
  Model model;
  LtbPlaces places;
  std::uint16_t profile = 0;
};

BaseFile readBase(const RunOptions& options) {
  BaseFile base;
  {
    const InputFile file(options.base);
    base.bytes.resize(static_cast<std::size_t>(file.size()));
    if (!base.bytes.empty() && std::fread(base.bytes.data(), 1, base.bytes.size(), file.file()) != base.bytes.size()) {
      throw fileStop(FileStep::Open, options.base, std::ferror(file.file()) ? systemReason(errno) : "it shrank while read");
    }
  }
  const ModelInput input(base.bytes.data(), base.bytes.size(), options.base);
  Options reading = options;
  reading.debug = false;
  RunContext context;
  context.places = &base.places;
  ModelReading read = readModel(input, reading, context);
  if (read.stop) {
    throw Stop("-base " + options.base + ": " + read.stop->message(), read.stop->status(), Stop::Shown::Banner,
               read.stop->recorded(), read.stop->raised());
  }
  base.model = std::move(read.model);
  base.profile = read.profile;
  return base;
}

// The edited model packed over base, the warnings of keys moved to the
// nearest value their packing holds printed; written as writeLtbFile writes.
void writeOnBase(const BaseFile& base, const Model& model, const Options& options, const OutputPaths& outputs,
                 const RunContext& run, Console& console) {
  std::vector<std::string> warnings;
  const std::vector<std::uint8_t> bytes = packOnBase(base.bytes, base.model, base.places, model, options, warnings);
  for (const std::string& warning : warnings) console.alert("Warning: " + escapedForLine(warning) + "\n");
  console.flush();
  writeWholeFile(outputs.lta, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                 outputs.followLtaLink ? AtLink::Follow : AtLink::Replace, FileStep::WriteLtb, run.outputTime,
                 run.placer);
}

void pack(const std::string& path, const RunOptions& given, const RunContext& run, Console& console,
          const OutputPaths& outputs, FileResult& result) {
  if (!given.info) console.text("Packing:                " + escapedForLine(path) + " \n");
  RunOptions options = given;
  std::optional<BaseFile> base;
  if (!options.base.empty() && !options.info) {
    base = readBase(options);
    options.profile = base->profile;
    console.text("On the base file:       " + escapedForLine(options.base) + " (" + layoutName(options.profile) +
                 ") \n");
  }
  const InputFile input(path);
  DocumentFile document(input, path);
  const Model model = parseLtaSource(document, path, options);
  result.profile = options.profile;
  result.counts = countModel(model, options);
  if (options.info) {
    printLtaInfo(path, input.size(), model, options, console);
    return;
  }
  printSummary(model, options, console);
  console.text("Saving to LTB... \n");
  try {
    if (base) {
      writeOnBase(*base, model, options, outputs, run, console);
    } else {
      writeLtbFile(outputs, model, options, run);
    }
  } catch (const PackStop& stop) {
    throw placedStop(stop, model, input, path);
  }
  result.outputPath = outputs.lta;
  if (options.preview) {
    writePictureFile(outputs.picture, pictureBytes(model), run);
    console.text("Picture:                " + escapedForLine(outputs.picture) + " \n");
    result.picturePath = outputs.picture;
  }
  console.alert("Finished Packing:       " + console.shown(outputs.lta) + " \n");
  console.text(" \n");
  console.flush();
}

}  // namespace

bool isLtaDocument(const std::string& path) {
  // Only a regular file is looked into (a FIFO would block): as InputFile opens it.
  std::optional<InputFile> input;
  try {
    input.emplace(path);
  } catch (const Stop&) {
    return false;
  }
  // Blanks before the document are few in any file a person or a tool writes;
  // 4 KiB of them is more than enough to tell.
  char head[4096];
  const std::size_t n = std::fread(head, 1, sizeof head, input->file());
  std::size_t i = std::string_view(head, n).starts_with(UTF8_BYTE_ORDER_MARK) ? UTF8_BYTE_ORDER_MARK.size() : 0;
  while (i < n && isBlank(head[i])) ++i;
  return std::string_view(head + i, n - i).starts_with(LTA_DOCUMENT_START);
}

std::string packOptionRefusal(const RunOptions& options) {
  if (options.glb) return "-glb converts an LTB model; an LTA document is packed into an LTB file";
  if (options.autoLayout) return "-auto finds the layout of an LTB model; to pack an LTA document, name the game";
  // -info shows what the document holds, whatever layout it would pack into;
  // a base file's header names its layout.
  if ((options.profile & GAME_BITS) == 0 && !options.info && options.base.empty()) {
    return "Packing an LTA document needs the game whose layout to write: give -roe, -tron (-satk) or -carms, "
           "with -view for a view model, or the LTB file it was converted from with -base";
  }
  return std::string();
}

std::string packOutputRefusal(const std::string& output, bool oneModel) {
  const OutputStanding standing = standingOf(output);
  if (standing.standing != Standing::Changed && standing.standing != Standing::Unrecorded) return std::string();
  const std::string instead = oneModel ? "give -o " + packedNameFor(output) + " or -out DIR" : "give -out DIR";
  return "Not replacing " + output + ": korvex did not write it (it may be the game's own model); " + instead;
}

FileResult runPackFile(const std::string& path, const RunOptions& options, const RunContext& given, Console& console,
                       const OutputPaths& outputs) {
  const auto start = std::chrono::steady_clock::now();
  RunContext run = given;
  if (!run.outputTime) run.outputTime = modificationTime(path);
  OutputRecorder recorder(sourceOf(path, run.outputTime, options));
  run.placer = &recorder;
  FileResult result;
  if (std::optional<Stop> stop = runGuarded([&] { pack(path, options, run, console, outputs, result); })) {
    printStop(console, *stop);
    result.status = stop->status();
    result.message = stop->recorded();
    result.outputPath.clear();
  }
  result.kept = recorder.kept();
  result.seconds = secondsSince(start);
  return result;
}

}  // namespace korvex
