#include "app/output_record.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "app/output_paths.h"
#include "gltf/glb.h"
#include "model/layouts.h"
#include "platform/files.h"
#include "text/byte_strings.h"
#include "text/content_hash.h"

namespace korvex {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view RECORD_HEADER = "korvex output record 1\n";
constexpr unsigned MAX_KEPT_NAMES = 10000;
// A record larger than this is no record korvex wrote (300,000 lines and more).
constexpr std::uintmax_t MAX_RECORD_BYTES = 64u << 20;

constexpr std::size_t FIELD_COUNT = 9;

// A field of a record line: bytes that could end a field or a line, or make
// it look like another (blanks, controls, "%"), as %XX.
void appendField(std::string& line, std::string_view field) {
  static const char HEX[] = "0123456789ABCDEF";
  for (unsigned char c : field) {
    if (c <= 0x20 || c == '%' || c == 0x7f) {
      line += '%';
      line += HEX[c >> 4];
      line += HEX[c & 15];
    } else {
      line += static_cast<char>(c);
    }
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> unescapedField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    if (i + 2 >= field.size()) return std::nullopt;
    const int high = hexDigit(field[i + 1]);
    const int low = hexDigit(field[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// A decimal number that fits 64 bits.
std::optional<std::uint64_t> numberField(std::string_view field) {
  if (field.empty() || field.size() > 20) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t next = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (next / 10 != v) return std::nullopt;
    v = next;
  }
  return v;
}

// The counts of -report in the record's order, comma-separated.
constexpr std::uint64_t ModelCounts::*COUNT_FIELDS[] = {
    &ModelCounts::meshes,     &ModelCounts::lods,      &ModelCounts::vertices, &ModelCounts::triangles,
    &ModelCounts::bones,      &ModelCounts::animations, &ModelCounts::keyframes, &ModelCounts::sockets,
    &ModelCounts::childModels, &ModelCounts::weightSets};

std::string countsText(const ModelCounts& counts) {
  std::string s;
  for (auto field : COUNT_FIELDS) {
    if (!s.empty()) s += ',';
    s += std::to_string(counts.*field);
  }
  return s;
}

std::optional<ModelCounts> parseCounts(std::string_view text) {
  ModelCounts c;
  for (auto field : COUNT_FIELDS) {
    const bool last = field == COUNT_FIELDS[std::size(COUNT_FIELDS) - 1];
    const std::size_t end = last ? text.size() : text.find(',');
    if (end == std::string_view::npos) return std::nullopt;
    std::optional<std::uint64_t> v = numberField(text.substr(0, end));
    if (!v) return std::nullopt;
    c.*field = *v;
    text.remove_prefix(last ? end : end + 1);
  }
  return c;
}

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t at = 0;;) {
    const std::size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
    if (tab == std::string_view::npos) return fields;
    at = tab + 1;
  }
}

// A modification time as nanoseconds since 1970, the same on every system.
std::string timeText(const std::optional<fs::file_time_type>& time) {
  if (!time) return std::string();
  const auto since1970 = std::chrono::file_clock::to_sys(*time).time_since_epoch();
  return std::to_string(static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count()));
}

std::string folderOf(const std::string& output) {
  const fs::path folder = toPath(output).parent_path();
  return folder.empty() ? std::string(".") : genericPathText(folder);
}

std::string recordPath(const std::string& folder) { return genericPathText(toPath(folder) / RECORD_NAME); }

// The bytes of the file at path; none, with the errno value in error, when
// it cannot be read.
std::optional<std::string> fileText(const std::string& path, int& error) {
  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openFile(path, "rb"), std::fclose);
  if (!file) {
    error = errno != 0 ? errno : EIO;
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) text.append(buffer, got);
  if (std::ferror(file.get()) != 0) {
    error = errno != 0 ? errno : EIO;
    return std::nullopt;
  }
  return text;
}

// The size and hash of the file at path, read whole; none when it cannot be read.
std::optional<std::pair<std::uint64_t, std::uint64_t>> hashFile(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openFile(path, "rb"), std::fclose);
  if (!file) return std::nullopt;
  ContentHash hash;
  std::vector<char> buffer(1 << 20);
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0;) hash.add(buffer.data(), got);
  if (std::ferror(file.get()) != 0) return std::nullopt;
  return std::make_pair(hash.size(), hash.value());
}

// The file at path holds exactly size bytes with the hash hash.
bool holds(const std::string& path, std::uint64_t size, std::uint64_t hash) {
  std::error_code ec;
  const std::uintmax_t actual = fs::file_size(toPath(path), ec);
  if (ec || actual != size) return false;
  const std::optional<std::pair<std::uint64_t, std::uint64_t>> hashed = hashFile(path);
  return hashed && hashed->first == size && hashed->second == hash;
}

// A change of the record file: its size and time (the record only grows
// between rewrites, so an append always changes it).
std::string recordStamp(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(toPath(path), ec);
  if (ec) return std::string();
  const std::optional<fs::file_time_type> time = modificationTime(path);
  return std::to_string(size) + ":" + timeText(time);
}

// One line of the record: the entry for name.
std::string recordLine(const std::string& name, const RecordEntry& e) {
  std::string line;
  appendField(line, name);
  line += '\t';
  line += std::to_string(e.size) + '\t' + std::to_string(e.hash) + '\t';
  appendField(line, e.stamp);
  line += '\t';
  appendField(line, e.source.model);
  line += '\t';
  appendField(line, e.source.modelTime);
  line += '\t';
  appendField(line, e.source.options);
  line += '\t';
  appendField(line, e.source.layout);
  line += '\t' + countsText(e.source.counts) + '\n';
  return line;
}

// A record's text: its entries, how many lines it has (a name placed again
// adds a line that supersedes the earlier one), and whether it ends with a
// whole line.
struct ParsedRecord {
  std::optional<RecordEntries> entries;  // none: not a record, or damaged
  std::size_t lines = 0;
  bool whole = true;
};

ParsedRecord parseRecordText(const std::string& text);

// The records of the folders this process writes in, as last read or
// written, shared by every conversion of the process. Each entry is added to
// the record file under the folder's lock as its output is put in place, so
// that another run sees it at once; rewriting the record drops superseded
// lines and the entries of files that are gone (compact).
class RecordBook {
 public:
  static RecordBook& instance() {
    static RecordBook book;
    return book;
  }

  std::optional<RecordEntry> lookup(const std::string& folder, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Folder& f = current(folder);
    if (!f.entries) return std::nullopt;
    if (auto at = f.entries->find(name); at != f.entries->end()) return at->second;
    return std::nullopt;
  }

  // Adds the entry for name; the caller holds the folder's lock. A record
  // that cannot be read or written is left as it is, and named once (see
  // warnings): its outputs then have no line, and -update converts them again.
  void add(const std::string& folder, const std::string& name, const RecordEntry& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    Folder& f = current(folder);
    const std::string path = recordPath(folder);
    if (!f.unusable.empty()) {
      warn(folder, f, f.unusable);
      return;
    }
    if (!f.entries) {
      // None yet, or one that is damaged or not korvex's: a new one.
      RecordEntries fresh{{name, entry}};
      if (const int error = writeWhole(path, fresh); error != 0) {
        warn(folder, f, systemReason(error));
        return;
      }
      f.entries = std::move(fresh);
      f.lines = 1;
    } else {
      errno = 0;
      std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openFile(path, "ab"), std::fclose);
      const std::string line = (f.whole ? std::string() : std::string("\n")) + recordLine(name, entry);
      const bool written = file && std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
      if (!file || std::fclose(file.release()) != 0 || !written) {
        warn(folder, f, systemReason(errno != 0 ? errno : EIO));
        f.read = false;  // read again before it is used
        return;
      }
      (*f.entries)[name] = entry;
      ++f.lines;
    }
    f.whole = true;
    f.written = true;
    f.stamp = recordStamp(path);
  }

  // Rewrites each record this process added to that holds superseded lines
  // or entries of files that are gone.
  void compact() {
    std::vector<std::string> folders;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& [folder, f] : folders_) {
        if (f.written) folders.push_back(folder);
        f.written = false;
      }
    }
    for (const std::string& folder : folders) {
      FolderLock folderLock(folder);
      std::lock_guard<std::mutex> lock(mutex_);
      Folder& f = current(folder);
      if (!f.entries) continue;
      RecordEntries kept = *f.entries;
      std::erase_if(kept, [&](const auto& item) {
        std::error_code ec;
        return !fs::exists(fs::symlink_status(toPath(folder) / toPath(item.first), ec));
      });
      if (kept.size() == f.lines) continue;
      if (writeWhole(recordPath(folder), kept) != 0) continue;
      f.lines = kept.size();
      f.entries = std::move(kept);
      f.stamp = recordStamp(recordPath(folder));
    }
  }

  // The warning lines not yet taken, one per folder whose record could not
  // be used.
  std::vector<std::string> takeWarnings() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> lines;
    lines.swap(warnings_);
    return lines;
  }

 private:
  struct Folder {
    std::optional<RecordEntries> entries;  // none: no record, or not one korvex can read
    std::size_t lines = 0;
    bool whole = true;  // the file ends with a whole line
    std::string stamp;  // recordStamp when it was read or written
    bool read = false;
    bool written = false;  // this process added to it since the last compact
    std::string unusable;  // why a file of the record's name cannot be read, and so is left alone
    bool warned = false;
  };

  void warn(const std::string& folder, Folder& f, const std::string& reason) {
    if (f.warned) return;
    f.warned = true;
    warnings_.push_back("Warning: korvex cannot keep its record of what it wrote in " + escapedForLine(folder) +
                        " (" + RECORD_NAME + ": " + escapedForLine(reason) + "); -update converts its models again");
  }

  // The folder's record as the file now holds it (read again when it changed).
  // No file: none yet. A link, one too large to be korvex's, or one that is
  // no record: none, and a new one replaces it. Something korvex cannot read
  // (a folder, a file it may not read): left alone.
  Folder& current(const std::string& folder) {
    Folder& f = folders_[folder];
    const std::string path = recordPath(folder);
    const std::string stamp = recordStamp(path);
    if (f.read && !stamp.empty() && stamp == f.stamp) return f;
    f.read = true;
    f.stamp = stamp;
    f.unusable.clear();
    f.entries.reset();
    f.lines = 0;
    f.whole = true;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(toPath(path), ec);
    if (ec || !fs::exists(status) || fs::is_symlink(status)) return f;
    if (!fs::is_regular_file(status)) {
      f.unusable = "it is not a regular file";
      return f;
    }
    if (fs::file_size(toPath(path), ec) > MAX_RECORD_BYTES || ec) return f;
    int error = 0;
    std::optional<std::string> text = fileText(path, error);
    if (!text) {
      f.unusable = systemReason(error);
      return f;
    }
    ParsedRecord parsed = parseRecordText(*text);
    f.entries = std::move(parsed.entries);
    f.lines = parsed.lines;
    f.whole = parsed.whole;
    return f;
  }

  // Replaces the record with entries; 0 or the errno value of the failure.
  static int writeWhole(const std::string& path, const RecordEntries& entries) {
    const std::string text = recordText(entries);
    TempFile temp(path);
    if (!temp.isOpen()) return temp.error();
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), temp.file()) != text.size()) return errno != 0 ? errno : EIO;
    return temp.commit() ? 0 : temp.error();
  }

  std::mutex mutex_;
  std::unordered_map<std::string, Folder> folders_;
  std::vector<std::string> warnings_;
};

}  // namespace

std::string recordText(const RecordEntries& entries) {
  std::string text(RECORD_HEADER);
  for (const auto& [name, e] : entries) text += recordLine(name, e);
  return text;
}

namespace {

ParsedRecord parseRecordText(const std::string& text) {
  ParsedRecord parsed;
  if (!text.starts_with(RECORD_HEADER)) return parsed;
  RecordEntries entries;
  std::string_view rest(text);
  rest.remove_prefix(RECORD_HEADER.size());
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) {
      parsed.whole = false;  // a line cut short by a run that ended while adding it
      break;
    }
    const std::vector<std::string_view> f = splitFields(rest.substr(0, end));
    rest.remove_prefix(end + 1);
    if (f.size() != FIELD_COUNT) return ParsedRecord{};
    RecordEntry e;
    std::optional<std::string> name = unescapedField(f[0]);
    std::optional<std::uint64_t> size = numberField(f[1]);
    std::optional<std::uint64_t> hash = numberField(f[2]);
    std::optional<std::string> stamp = unescapedField(f[3]);
    std::optional<std::string> model = unescapedField(f[4]);
    std::optional<std::string> modelTime = unescapedField(f[5]);
    std::optional<std::string> options = unescapedField(f[6]);
    std::optional<std::string> layout = unescapedField(f[7]);
    std::optional<ModelCounts> counts = parseCounts(f[8]);
    if (!name || name->empty() || !size || !hash || !stamp || !model || !modelTime || !options || !layout || !counts) {
      return ParsedRecord{};
    }
    e.size = *size;
    e.hash = *hash;
    e.stamp = std::move(*stamp);
    e.source = {std::move(*model), std::move(*modelTime), std::move(*options), std::move(*layout), *counts};
    entries[std::move(*name)] = std::move(e);
    ++parsed.lines;
  }
  parsed.entries = std::move(entries);
  return parsed;
}

}  // namespace

std::optional<RecordEntries> parseRecord(const std::string& text) { return parseRecordText(text).entries; }


std::string recordedOptionWords(const RunOptions& options) {
  std::string words;
  auto add = [&](std::string_view w) {
    if (!words.empty()) words += ' ';
    words += w;
  };
  if (options.autoLayout) {
    add(optionWordSetting(&RunOptions::autoLayout, true));
  } else if ((options.profile & GAME_BITS) != 0) {
    add(layoutOptionWords(options.profile));
  }
  // The switches a record names when off, in the record's order.
  constexpr bool RunOptions::* SWITCHES[] = {&RunOptions::withBones,   &RunOptions::withAnims,
                                              &RunOptions::withSockets, &RunOptions::withLods,
                                              &RunOptions::withChildModels, &RunOptions::withWeightSets};
  for (bool RunOptions::* s : SWITCHES) {
    if (!(options.*s)) add(optionWordSetting(s, false));
  }
  // A file packed over a base file is another output than one packed anew.
  if (!options.base.empty()) add("-base");
  // The .glb's frame: the same file in the other frame is another output.
  if (options.storedFrame) add(optionWordSetting(&RunOptions::storedFrame, true));
  // A .glb of an earlier writer (unmirrored, without korvex's extras) is
  // another output too: its record names no edition, so -update writes it again.
  if (options.glb) add(GLB_WRITER_EDITION);
  return words;
}

OutputSource sourceOf(const std::string& modelPath, const std::optional<fs::file_time_type>& modelTime,
                      const RunOptions& options) {
  OutputSource source;
  // Its identity and size: a model rewritten in place within the time the
  // system keeps (a second on Windows) is another model.
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(toPath(modelPath), ec);
  source.model = fileIdentity(modelPath, true) + "/" + (ec ? std::string("?") : std::to_string(size));
  source.modelTime = timeText(modelTime);
  source.options = recordedOptionWords(options);
  return source;
}

OutputStanding standingOf(const std::string& path) {
  OutputStanding s;
  std::error_code ec;
  const fs::file_status own = fs::symlink_status(toPath(path), ec);
  if (ec || !fs::exists(own)) return s;
  // A link is replaced, never written through: nothing of the user's is lost.
  if (!fs::is_regular_file(own)) {
    s.standing = Standing::Korvex;
    return s;
  }
  s.regular = true;
  s.entry = RecordBook::instance().lookup(folderOf(path), fileNamePart(path));
  if (!s.entry) {
    s.standing = Standing::Unrecorded;
    return s;
  }
  if (!s.entry->stamp.empty() && fileStamp(path) == s.entry->stamp) {
    s.standing = Standing::Korvex;
    return s;
  }
  s.standing = holds(path, s.entry->size, s.entry->hash) ? Standing::Korvex : Standing::Changed;
  return s;
}

std::string keptPath(const std::string& path, unsigned attempt, bool sameLength) {
  const std::string name = fileNamePart(path);
  const std::string folder = path.substr(0, path.size() - name.size());
  std::string mark = ".edited";
  if (attempt > 1) mark += "-" + std::to_string(attempt);
  const std::size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
  if (endsWithAnyCase(extension, ".ltb")) extension.clear();
  std::string stem = name.substr(0, name.size() - extension.size());
  // A name as long as the file's own, which fits wherever that one does.
  if (sameLength && stem.size() > mark.size()) stem.resize(stem.size() - mark.size());
  return folder + stem + mark + extension;
}

std::string keptLine(const KeptFile& kept) {
  return "Kept " + escapedForLine(kept.output) + " as " + escapedForLine(kept.kept) + ": " +
         (kept.recorded ? "it was changed after korvex wrote it" : "korvex has no record of writing it") + "\n";
}

namespace {

// Moves the file at from to the first kept name of output that no file has
// (keptPath), so that nothing is ever replaced there: 0, with that name in
// aside, or the errno value of the failure.
int moveToKeptName(const std::string& from, const std::string& output, std::string& aside) {
  bool sameLength = false;
  for (unsigned attempt = 1; attempt <= MAX_KEPT_NAMES; ++attempt) {
    aside = keptPath(output, attempt, sameLength);
    const int error = moveAside(from, aside);
    if (error == 0) return 0;
    if (error == EEXIST) continue;
    // A name too long for the folder (Windows, and Wine, may call it one that
    // is not found): the output's name is as long as a name may be.
    if ((error == ENAMETOOLONG || error == ENOENT) && !sameLength) {
      sameLength = true;
      attempt = 0;
      continue;
    }
    return error;
  }
  return EEXIST;
}

}  // namespace

OutputRecorder::OutputRecorder(OutputSource source) : source_(std::move(source)) {}

int OutputRecorder::place(const std::string& temporary, const std::string& output, std::uint64_t size,
                          std::uint64_t hash) const {
  std::string replaced;  // what the system said of the file swapped out, when one was
  const int error = placeLocked(temporary, output, size, hash, replaced);
  if (replaced.empty()) return error;
  // The file replaced, swapped out to the temporary's name, is removed once the
  // folder's lock is let go, so that freeing its space holds up no other
  // writer; one that was written to since it was looked at is kept instead.
  if (fileStamp(temporary, false) == replaced) {
    std::remove(temporary.c_str());
    return error;
  }
  if (std::string aside; moveToKeptName(temporary, output, aside) == 0) {
    std::lock_guard<std::mutex> notes(mutex_);
    kept_.push_back(KeptFile{output, aside, true});
  }
  return error;
}

int OutputRecorder::placeLocked(const std::string& temporary, const std::string& output, std::uint64_t size,
                                std::uint64_t hash, std::string& replaced) const {
  const std::string folder = folderOf(output);
  FolderLock lock(folder);
  const OutputStanding standing = standingOf(output);
  // A file the record does not show korvex wrote is the user's, unless it
  // holds exactly what korvex writes now (an output of a korvex that kept no
  // record): a time alone cannot tell it from a file made in the same moment.
  const bool keep = standing.standing == Standing::Changed ||
                    (standing.standing == Standing::Unrecorded && !holds(output, size, hash));
  std::optional<KeptFile> kept;
  if (keep) {
    // Never replaced unseen: moved to a name of its own.
    std::string aside;
    if (const int error = moveToKeptName(output, output, aside); error != 0) return error;
    kept = KeptFile{output, aside, standing.standing == Standing::Changed};
  }
  // Only a regular file is swapped out: a folder or a link there stays what
  // renaming onto it makes of it.
  const std::string seen = !kept && standing.regular ? fileStamp(output, false) : std::string();
  bool exchanged = false;
  const int error = seen.empty() ? renameOnto(temporary, output) : exchangeOnto(temporary, output, exchanged);
  if (error != 0) {
    if (kept) moveAside(kept->kept, output);  // the file goes back where it was
    return error;
  }
  if (exchanged) replaced = seen;
  std::lock_guard<std::mutex> notes(mutex_);
  RecordBook::instance().add(folder, fileNamePart(output), RecordEntry{size, hash, fileStamp(output), source_});
  if (kept) kept_.push_back(std::move(*kept));
  return 0;
}

void OutputRecorder::noteReading(std::uint16_t profile, const ModelCounts& counts) const {
  std::lock_guard<std::mutex> notes(mutex_);
  source_.layout = profile != 0 ? layoutOptionWords(profile) : std::string();
  source_.counts = counts;
}

std::vector<KeptFile> OutputRecorder::kept() const {
  std::lock_guard<std::mutex> notes(mutex_);
  return kept_;
}

UpdateCheck updateCheck(const std::vector<PlannedFile>& files, const OutputSource& source,
                        const std::optional<fs::file_time_type>& modelTime) {
  UpdateCheck check;
  bool upToDate = true;
  bool missing = false;
  bool modelChanged = false;  // an output was made from another model, time or options
  const PlannedFile* changed = nullptr;
  for (const PlannedFile& file : files) {
    // A file named through a link is the file it leads to.
    const std::string path = file.followLink ? linkTarget(file.path) : file.path;
    const OutputStanding s = standingOf(path);
    if (&file == &files.front()) check.first = s.entry;
    const bool same = s.entry && s.entry->source.sameConversion(source);
    switch (s.standing) {
      case Standing::Missing:
        missing = true;
        upToDate = false;
        break;
      case Standing::Korvex:
        upToDate = upToDate && same;
        modelChanged = modelChanged || (s.entry && !same);
        break;
      case Standing::Changed:
        upToDate = false;
        modelChanged = modelChanged || !same;
        if (changed == nullptr) changed = &file;
        break;
      case Standing::Unrecorded: {
        // Without a record, times tell: a file with its model's time is an
        // output of a korvex that kept no record (converted again, and then
        // replaced only when its bytes are the new ones), one older than its
        // model was made from an earlier model, one newer was edited.
        upToDate = false;
        const std::optional<fs::file_time_type> time = modificationTime(path);
        if (!modelTime || !time || *time <= *modelTime) {
          modelChanged = true;
        } else if (changed == nullptr) {
          changed = &file;
        }
        break;
      }
    }
  }
  if (!modelTime) return check;
  if (upToDate) {
    check.skipped = "up to date";
  } else if (changed != nullptr && !modelChanged && !missing) {
    check.skipped = escapedForLine(changed->shown) + " was changed after it was converted";
  }
  return check;
}

std::uint16_t profileOfWords(const std::string& words) {
  std::vector<std::string> args;
  for (std::size_t at = 0; at < words.size();) {
    std::size_t end = words.find(' ', at);
    if (end == std::string::npos) end = words.size();
    args.push_back(words.substr(at, end - at));
    at = end + 1;
  }
  Options options;
  (void)parseOptions(args, options);  // the words korvex wrote: layout words alone
  return options.profile;
}

void compactRecords() { RecordBook::instance().compact(); }

std::string recordWarnings() {
  std::string lines;
  for (const std::string& line : RecordBook::instance().takeWarnings()) lines += line + "\n";
  return lines;
}

}  // namespace korvex
