/*
 * Collects dump text in a temporary file and puts it at its final path on closing. open() builds
 * the temporary file, the sink and, for a placer, a hash; the writing methods pass their values to
 * the sink and do nothing while it is null, so callers need not check that open() succeeded.
 * close() commits the file and notes its path in the thread's current DumpRecord.
 */
#include "ltb/dumps.h"

#include "model/run_context.h"
#include "platform/files.h"
#include "text/content_hash.h"
#include "text/number_format.h"
#include "text/sinks.h"

namespace korvex {

namespace {

thread_local DumpRecord* currentRecord = nullptr;

}  // namespace

DumpRecord::DumpRecord() : outer_(currentRecord) { currentRecord = this; }

// Restores the enclosing record, so nested records must end in reverse order, on the thread that
// made them.
DumpRecord::~DumpRecord() { currentRecord = outer_; }

DumpFile::DumpFile() = default;

DumpFile::~DumpFile() { close(); }

void DumpFile::open(const std::string& path, const RunContext& run, bool namedByContent) {
  // A dump still open is committed first, even when the new path is then refused.
  close();
  if (namedByContent && run.dumpFilter != nullptr && !run.dumpFilter->allows(path)) return;
  // A device, a pipe or a socket there is never replaced (a link is).
  if (isSpecialFile(path, false)) return;
  temp_ = std::make_unique<TempFile>(path);
  if (!temp_->isOpen()) {
    temp_.reset();
    return;
  }
  temp_->setModificationTime(run.outputTime);
  placer_ = run.placer;
  path_ = path;
  hash_ = placer_ != nullptr ? std::make_unique<ContentHash>() : nullptr;
  sink_ = std::make_unique<FileSink>(temp_->file(), TEXT_FILES_USE_CRLF, TextSink::LINE_CAPACITY, hash_.get());
}

void DumpFile::close() {
  if (sink_ == nullptr) return;
  // Flushing comes before the commit, so that the file and the hash's size and value cover all the
  // text.
  sink_->flush();  // dump errors are not reported
  sink_.reset();
  const bool committed = placer_ == nullptr ? temp_->commit()
                                            : temp_->commit([&](const std::string& temporary, const std::string& target) {
                                                return placer_->place(temporary, target, hash_->size(), hash_->value());
                                              });
  // Nor is a dump that cannot be put in place; one that cannot be noted stays unnoted.
  if (committed && currentRecord != nullptr) {
    // The destructor calls close(), and an exception leaving it would end the program, so a failed
    // push_back is swallowed.
    try {
      currentRecord->written_.push_back(path_);
    } catch (...) {
    }
  }
  temp_.reset();
  hash_.reset();
}

DumpFile& DumpFile::text(std::string_view s) {
  if (sink_ != nullptr) sink_->append(s);
  return *this;
}

DumpFile& DumpFile::u32(std::uint32_t v) {
  if (sink_ != nullptr) sink_->u32(v);
  return *this;
}

DumpFile& DumpFile::u64(std::uint64_t v) {
  if (sink_ != nullptr) sink_->u64(v);
  return *this;
}

DumpFile& DumpFile::i32(std::int32_t v) {
  if (sink_ != nullptr) sink_->i32(v);
  return *this;
}

DumpFile& DumpFile::showpoint(float v) {
  if (sink_ != nullptr) sink_->showpoint6(v);
  return *this;
}

DumpFile& DumpFile::general(float v) {
  if (sink_ != nullptr) sink_->general6(v);
  return *this;
}

std::string dumpPath(const std::string& inputPath, std::string_view suffix) {
  std::string p = inputPath;
  p.append(suffix);
  return p;
}

std::string lodDumpSuffix(std::string_view meshName, std::uint32_t lodNumber) {
  char digits[NUMBER_BUFFER];
  std::string suffix(1, '_');
  // Mesh "a/b" with LOD 2 gives "_a_b_LOD2.txt".
  suffix.append(safeFileNamePart(meshName)).append("_LOD").append(digits, formatU32(lodNumber, digits));
  return suffix.append(".txt");
}

std::string weightsDumpSuffix(std::string_view meshName, std::uint32_t lodNumber) {
  char digits[NUMBER_BUFFER];
  std::string suffix(1, '_');
  suffix.append(safeFileNamePart(meshName)).append("_Weights[");
  // The signed cast makes 4294967295 appear as -1.
  suffix.append(digits, formatI32(static_cast<std::int32_t>(lodNumber), digits));
  return suffix.append("].txt");
}

std::string safeFileNamePart(std::string_view name) {
  std::string s(name);
  for (char& c : s) {
    // Unsigned, so bytes from 0x80 up are kept where char is signed. Different names can become
    // equal: "a:b" and "a?b" both give "a_b".
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
        c == '<' || c == '>' || c == '|') {
      c = '_';
    }
  }
  return s;
}

}  // namespace korvex
