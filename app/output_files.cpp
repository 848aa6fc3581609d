#include "app/output_files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "lta/document.h"
#include "lta/text_sink.h"
#include "platform/files.h"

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
    fs::path resolved = fs::weakly_canonical(toPath(output), ec);
    if (!ec) target = genericPathText(resolved);
  }
  if (isSpecialFile(target, true)) throw fileStop(step, output, "it is not a regular file");
  return target;
}

// Writes output atomically: write(file) fills a temporary file beside the file
// that output replaces (the folders above it created first) and returns 0 or
// the errno value of its failure; the file then gets time (when given) and is
// renamed into place. A
// failure is the stop of step, naming output. A stop thrown by write leaves
// no temporary file behind.
template <class Write>
void replaceFile(const std::string& output, AtLink link, FileStep step,
                 const std::optional<std::filesystem::file_time_type>& time, Write write) {
  const std::string path = replacedFile(output, link, step);
  std::error_code folderError;
  if (!createParentFolders(path, folderError)) throw fileStop(step, output, systemReason(folderError));
  TempFile temp(path);
  if (!temp.isOpen()) throw fileStop(step, output, systemReason(temp.error()));
  temp.setModificationTime(time);
  if (int error = write(temp.file()); error != 0) throw fileStop(step, output, systemReason(error));
  if (!temp.commit()) throw fileStop(step, output, systemReason(temp.error()));
}

}  // namespace

void writeWholeFile(const std::string& output, std::string_view bytes, AtLink link, FileStep step,
                    const std::optional<std::filesystem::file_time_type>& time) {
  replaceFile(output, link, step, time, [&](std::FILE* file) {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) return 0;
    return errno != 0 ? errno : EIO;
  });
}

void writePictureFile(const std::string& output, const std::string& png,
                      const std::optional<std::filesystem::file_time_type>& time) {
  writeWholeFile(output, png, AtLink::Replace, FileStep::WritePicture, time);
}

void writeStandardOutput(std::string_view text, FileStep step) {
  std::string expanded;
  if constexpr (TEXT_FILES_USE_CRLF) {
    expanded.resize(2 * text.size());
    expanded.resize(expandLineEnds(text.data(), text.size(), expanded.data()));
    text = expanded;
  }
  std::FILE* out = binaryStandardOutput();
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const bool flushed = std::fflush(out) == 0;
  if (!written || !flushed) {
    const int error = errno != 0 ? errno : EIO;
    std::clearerr(out);
    throw fileStop(step, "-", systemReason(error));
  }
}

void writeLtaFile(const OutputPaths& outputs, const Model& model, const Options& options, Console& console) {
  if (outputs.ltaToStandardOutput) {
    MemorySink sink;
    writeLtaDocument(sink, model, options, console);
    writeStandardOutput(sink.text(), FileStep::WriteLta);
    return;
  }
  const AtLink link = outputs.followLtaLink ? AtLink::Follow : AtLink::Replace;
  replaceFile(outputs.lta, link, FileStep::WriteLta, options.outputTime, [&](std::FILE* file) {
    FileSink sink(file, TEXT_FILES_USE_CRLF);
    writeLtaDocument(sink, model, options, console);
    sink.flush();
    return sink.ok() ? 0 : sink.error();
  });
}

namespace {

// The .glb bytes into an open file; the first failure's errno value is kept.
class FileGlbOutput final : public GlbOutput {
 public:
  explicit FileGlbOutput(std::FILE* file) : file_(file) {}
  void write(const std::uint8_t* data, std::size_t size) override {
    if (error_ != 0 || size == 0) return;
    errno = 0;
    if (std::fwrite(data, 1, size, file_) != size) error_ = errno != 0 ? errno : EIO;
  }
  int error() const { return error_; }

 private:
  std::FILE* file_;
  int error_ = 0;
};

}  // namespace

void writeGlbFile(const OutputPaths& outputs, const Model& model, const Options& options, GlbMends& mends,
                  const std::function<void()>& written) {
  const AtLink link = outputs.followLtaLink ? AtLink::Follow : AtLink::Replace;
  replaceFile(outputs.lta, link, FileStep::WriteGlb, options.outputTime, [&](std::FILE* file) {
    FileGlbOutput out(file);
    writeGlb(model, options, out, mends);
    if (written) written();  // before the write error: its stop comes first
    if (out.error() != 0) return out.error();
    errno = 0;
    if (std::fflush(file) != 0) return errno != 0 ? errno : EIO;
    return 0;
  });
}

}  // namespace korvex
