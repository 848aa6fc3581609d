#include "app/output_files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "app/guard.h"
#include "lta/document.h"
#include "pack/pack.h"
#include "platform/files.h"
#include "text/content_hash.h"
#include "text/sinks.h"

namespace korvex {

bool createParentFolders(const std::string& path, std::error_code& ec) {
  ec.clear();
  std::filesystem::path folder = toPath(path).parent_path();
  if (folder.empty()) return true;
  std::filesystem::create_directories(folder, ec);
  return !ec;
}

bool createParentFolders(const std::string& path) {
  std::error_code ec;
  return createParentFolders(path, ec);
}

namespace {

// The file that writing output replaces: with AtLink::Follow a symbolic link
// is followed, so that the file it names is written and the link stays; else
// the link itself is. Something that is never replaced (a device, a pipe, a
// socket) is the stop of step.
std::string replacedFile(const std::string& output, AtLink link, FileStep step) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string target = output;
  fs::file_status own = fs::symlink_status(toPath(output), ec);
  if (fs::is_symlink(own)) {
    if (link == AtLink::Replace) return target;
    target = linkTarget(output);
  }
  if (isSpecialFile(target, true)) throw fileStop(step, output, "it is not a regular file");
  return target;
}

// Writes output atomically: write(file, hash) fills a temporary file beside
// the file that output replaces (the folders above it created first), adding
// what it writes to hash, and returns 0 or the errno value of its failure; the
// file then gets time (when given) and is put in place by placer (when given:
// a file there that korvex did not write is kept), else renamed into place. A
// failure is the stop of step, naming output. A stop thrown by write leaves
// no temporary file behind.
template <class Write>
void replaceFile(const std::string& output, AtLink link, FileStep step,
                 const std::optional<std::filesystem::file_time_type>& time, const OutputPlacer* placer, Write write) {
  const std::string path = replacedFile(output, link, step);
  std::error_code folderError;
  if (!createParentFolders(path, folderError)) throw fileStop(step, output, systemReason(folderError));
  TempFile temp(path);
  if (!temp.isOpen()) throw fileStop(step, output, systemReason(temp.error()));
  temp.setModificationTime(time);
  ContentHash hash;
  if (int error = write(temp.file(), hash); error != 0) throw fileStop(step, output, systemReason(error));
  const bool placed = placer == nullptr ? temp.commit()
                                        : temp.commit([&](const std::string& temporary, const std::string& target) {
                                            return placer->place(temporary, target, hash.size(), hash.value());
                                          });
  if (!placed) throw fileStop(step, output, systemReason(temp.error()));
}

}  // namespace

void writeWholeFile(const std::string& output, std::string_view bytes, AtLink link, FileStep step,
                    const std::optional<std::filesystem::file_time_type>& time, const OutputPlacer* placer) {
  replaceFile(output, link, step, time, placer, [&](std::FILE* file, ContentHash& hash) {
    hash.add(bytes.data(), bytes.size());
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) return 0;
    return errno != 0 ? errno : EIO;
  });
}

void writePictureFile(const std::string& output, const std::string& png, const RunContext& run) {
  writeWholeFile(output, png, AtLink::Replace, FileStep::WritePicture, run.outputTime, run.placer);
}

void writeConsoleFile(const std::string& path, const std::string& text, const RunContext& run) {
  StringSink file(TEXT_FILES_USE_CRLF, TextSink::LINE_CAPACITY);
  file.appendBlock(text);
  (void)runGuarded([&] {
    writeWholeFile(path, file.text(), AtLink::Replace, FileStep::WriteConsoleFile, run.outputTime, run.placer);
  });
}

namespace {

// Writes size bytes to out (standard output) and flushes it; a failure is the
// stop of step naming "-".
void putOnStandardOutput(std::FILE* out, const char* data, std::size_t size, FileStep step) {
  errno = 0;
  const bool written = std::fwrite(data, 1, size, out) == size;
  const bool flushed = std::fflush(out) == 0;
  if (!written || !flushed) {
    const int error = errno != 0 ? errno : EIO;
    std::clearerr(out);
    throw fileStop(step, "-", systemReason(error));
  }
}

// The bytes copied from a finished temporary file to standard output at a time.
constexpr std::size_t STANDARD_OUTPUT_CHUNK = std::size_t{1} << 20;

// Writes a document to standard output through a temporary file in the
// system's temporary folder: write(file) fills it and returns 0 or the errno
// value of its failure; once complete it is copied to standard output in
// chunks, unchanged, and removed. Standard output gets nothing when write
// stops or fails (a stop thrown by write leaves no file behind), and the
// interrupt handlers remove the file while it exists. A failure of the
// temporary file is the stop of step naming its folder; one of standard
// output, the stop naming "-".
template <class Write>
void writeThroughTemporaryFile(FileStep step, Write write) {
  std::error_code folderError;
  const std::string folder = temporaryFolder(folderError);
  if (folderError) throw fileStop(step, "the temporary folder", systemReason(folderError));
  TempFile temp(joinPath(folder, "-"), TempAccess::WriteAndRead);
  if (!temp.isOpen()) throw fileStop(step, folder, systemReason(temp.error()));
  std::FILE* file = temp.file();
  int error = write(file);
  errno = 0;
  if (error == 0 && (std::fflush(file) != 0 || !seekFile(file, 0))) error = errno != 0 ? errno : EIO;
  if (error != 0) throw fileStop(step, folder, systemReason(error));
  std::FILE* out = binaryStandardOutput();
  std::vector<char> chunk(STANDARD_OUTPUT_CHUNK);
  for (;;) {
    errno = 0;
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    if (got < chunk.size() && std::ferror(file) != 0) {
      throw fileStop(step, folder, systemReason(errno != 0 ? errno : EIO));
    }
    if (got == 0) break;
    putOnStandardOutput(out, chunk.data(), got, step);
  }
}

}  // namespace

void writeStandardOutput(std::string_view text, FileStep step) {
  std::string expanded;
  if constexpr (TEXT_FILES_USE_CRLF) {
    expanded.resize(2 * text.size());
    expanded.resize(expandLineEnds(text.data(), text.size(), expanded.data()));
    text = expanded;
  }
  putOnStandardOutput(binaryStandardOutput(), text.data(), text.size(), step);
}

void writeLtaFile(const OutputPaths& outputs, const Model& model, const Options& options, const RunContext& run,
                  Console& console) {
  // The document into an open file (its bytes added to hash when given); 0 or
  // the errno value of the failure.
  auto writeDocument = [&](std::FILE* file, ContentHash* hash) {
    FileSink sink(file, TEXT_FILES_USE_CRLF, TextSink::CAPACITY, hash);
    writeLtaDocument(sink, model, options, run, console);
    sink.flush();
    return sink.ok() ? 0 : sink.error();
  };
  if (outputs.ltaToStandardOutput) {
    writeThroughTemporaryFile(FileStep::WriteLta, [&](std::FILE* file) { return writeDocument(file, nullptr); });
    return;
  }
  const AtLink link = outputs.followLtaLink ? AtLink::Follow : AtLink::Replace;
  replaceFile(outputs.lta, link, FileStep::WriteLta, run.outputTime, run.placer,
              [&](std::FILE* file, ContentHash& hash) { return writeDocument(file, &hash); });
}

namespace {

// The .glb bytes into an open file; the first failure's errno value is kept.
class FileGlbOutput final : public GlbOutput {
 public:
  FileGlbOutput(std::FILE* file, ContentHash& hash, std::string name) : file_(file), hash_(hash), name_(std::move(name)) {}
  std::string name() const override { return name_; }
  void write(const std::uint8_t* data, std::size_t size) override {
    if (error_ != 0 || size == 0) return;
    hash_.add(data, size);
    errno = 0;
    if (std::fwrite(data, 1, size, file_) != size) error_ = errno != 0 ? errno : EIO;
  }
  int error() const { return error_; }

 private:
  std::FILE* file_;
  ContentHash& hash_;
  std::string name_;
  int error_ = 0;
};

}  // namespace

void writeGlbFile(const OutputPaths& outputs, const Model& model, const Options& options, const RunContext& run,
                  GlbMends& mends) {
  const AtLink link = outputs.followLtaLink ? AtLink::Follow : AtLink::Replace;
  replaceFile(outputs.lta, link, FileStep::WriteGlb, run.outputTime, run.placer,
              [&](std::FILE* file, ContentHash& hash) {
    FileGlbOutput out(file, hash, outputs.lta);
    writeGlb(model, options, run, out, mends);
    if (out.error() != 0) return out.error();
    errno = 0;
    if (std::fflush(file) != 0) return errno != 0 ? errno : EIO;
    return 0;
  });
}

void writeLtbFile(const OutputPaths& outputs, const Model& model, const Options& options, const RunContext& run) {
  const AtLink link = outputs.followLtaLink ? AtLink::Follow : AtLink::Replace;
  // The packer counts the file before it hands on a byte: what the layout
  // cannot hold stops before anything is written, and the temporary file goes.
  replaceFile(outputs.lta, link, FileStep::WriteLtb, run.outputTime, run.placer,
              [&](std::FILE* file, ContentHash& hash) {
    int error = 0;
    packLtb(model, options, [&](const std::uint8_t* data, std::size_t size) {
      if (error != 0) return;
      hash.add(data, size);
      errno = 0;
      if (std::fwrite(data, 1, size, file) != size) error = errno != 0 ? errno : EIO;
    });
    if (error != 0) return error;
    errno = 0;
    if (std::fflush(file) != 0) return errno != 0 ? errno : EIO;
    return 0;
  });
}

}  // namespace korvex
