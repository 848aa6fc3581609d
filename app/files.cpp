#include "app/files.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "lta/document.h"
#include "lta/text_sink.h"
#include "ltb/header.h"
#include "ltb/input.h"
#include "platform/console.h"
#include "platform/files.h"
#include "text/byte_strings.h"

namespace korvex {

std::string systemReason(const std::error_code& ec) {
  std::string reason = ec.message();
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' ||
                             reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "error " + std::to_string(ec.value()) : reason;
}

std::string systemReason(int errnoValue) { return systemReason(std::error_code(errnoValue, std::generic_category())); }

InputFile::InputFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = toPath(path);
  // Only a regular file is opened: a FIFO or a device would block or never end.
  fs::file_status status = fs::status(p, ec);
  if (ec || status.type() == fs::file_type::not_found) {
    reason_ = ec ? systemReason(ec) : systemReason(ENOENT);
    return;
  }
  if (status.type() == fs::file_type::directory) {
    reason_ = systemReason(EISDIR);
    return;
  }
  if (status.type() != fs::file_type::regular) {
    reason_ = "Not a regular file";
    return;
  }
  std::uintmax_t size = fs::file_size(p, ec);
  if (ec) {
    reason_ = systemReason(ec);
    return;
  }
  errno = 0;
  file_ = openFile(path, "rb");
  if (file_ == nullptr) {
    reason_ = systemReason(errno != 0 ? errno : EACCES);
    return;
  }
  size_ = size;
}

InputFile::~InputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

LtbRead readLtbFile(const std::string& path, Model& model, Options& options, Console& console,
                    const std::string& dumpBase) {
  model.inputPath = dumpBase.empty() ? path : dumpBase;
  printTryingToOpen(path, options.profile, console);

  LtbRead read;
  InputFile file(path);
  if (!file.isOpen()) {
    read.reason = file.reason();
    console.alert("Failed!... Closing\n");
    console.alert("Could not open " + escapedForLine(path) + ": " + read.reason + "\n");
    return read;
  }
  read.opened = true;
  console.text("Success... Continuing\n");
  ByteReader in(file.file(), file.size());
  readLtbBytes(in, model, options, console);
  // The last read ran past the end and no read came after it to stop the run.
  read.incomplete = in.endOfFile();
  if (read.incomplete) console.alert(INCOMPLETE_WARNING);
  return read;
}

namespace {

// path with its last three bytes replaced by extension, or "." and extension
// appended to a path shorter than that.
std::string withExtension(const std::string& path, const char* extension) {
  if (path.size() < 3) return path + "." + extension;
  std::string out = path;
  out.replace(out.size() - 3, 3, extension);
  return out;
}

}  // namespace

std::string outputPathFor(const std::string& inputPath) { return withExtension(inputPath, "lta"); }

std::string picturePathFor(const std::string& path) { return withExtension(path, "png"); }

namespace {

bool isSeparator(char c) {
  // Windows paths also separate with "\\" and end a drive with ":" ("C:m.lta").
  constexpr bool windowsPaths = std::filesystem::path::preferred_separator == '\\';
  return c == '/' || (windowsPaths && (c == '\\' || c == ':'));
}

// The path up to and including its last separator ("" for a bare name).
std::string folderPart(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && !isSeparator(path[end - 1])) --end;
  return path.substr(0, end);
}

}  // namespace

std::string fileNamePart(const std::string& path) { return path.substr(folderPart(path).size()); }

std::string joinPath(const std::string& folder, const std::string& relative) {
  if (folder.empty() || isSeparator(folder.back())) return folder + relative;
  return folder + "/" + relative;
}

OutputPaths outputsBeside(const std::string& inputPath) {
  return {outputPathFor(inputPath), inputPath, picturePathFor(inputPath)};
}

OutputPaths outputsAt(const std::string& inputPath, const std::string& ltaPath) {
  return {ltaPath, folderPart(ltaPath) + fileNamePart(inputPath), picturePathFor(ltaPath), true};
}

OutputPaths outputsBelow(const std::string& folder, const std::string& relative) {
  std::string dumpBase = joinPath(folder, relative);
  return {outputPathFor(dumpBase), dumpBase, picturePathFor(dumpBase)};
}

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

std::string linkedFolderOnTheWay(const std::string& root, const std::string& relative) {
  namespace fs = std::filesystem;
  std::string folder = folderPart(relative);
  std::string walked = root;
  for (std::size_t start = 0; start < folder.size();) {
    std::size_t end = start;
    while (end < folder.size() && !isSeparator(folder[end])) ++end;
    walked = joinPath(walked, folder.substr(start, end - start));
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(toPath(walked), ec))) return walked;
    start = end + 1;
  }
  return std::string();
}

namespace {

// The file that writing path replaces: with AtLink::Follow a symbolic link is
// followed, so that the file it names is written and the link stays; else the
// link itself is. Sets reason when that names something that is never
// replaced (a device, a pipe, a socket).
std::string replacedFile(const std::string& path, AtLink link, std::string& reason) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string target = path;
  fs::file_status own = fs::symlink_status(toPath(path), ec);
  if (fs::is_symlink(own)) {
    if (link == AtLink::Replace) return target;
    fs::path resolved = fs::weakly_canonical(toPath(path), ec);
    if (!ec) target = genericPathText(resolved);
  }
  if (isSpecialFile(target, true)) reason = "it is not a regular file";
  return target;
}

// Writes output atomically: write(file) fills a temporary file beside the file
// that output replaces (the folders above it created first) and returns 0 or
// the errno value of its failure; the file is then renamed into place. Returns
// the reason when that fails, else an empty string. A stop thrown by write
// leaves no temporary file behind.
template <class Write>
std::string replaceFile(const std::string& output, AtLink link, Write write) {
  std::string reason;
  const std::string path = replacedFile(output, link, reason);
  if (!reason.empty()) return reason;
  std::error_code folderError;
  if (!createParentFolders(path, folderError)) return systemReason(folderError);
  TempFile temp(path);
  if (!temp.isOpen()) return systemReason(temp.error());
  if (int error = write(temp.file()); error != 0) return systemReason(error);
  if (!temp.commit()) return systemReason(temp.error());
  return std::string();
}

}  // namespace

std::string writeWholeFile(const std::string& output, std::string_view bytes, AtLink link) {
  return replaceFile(output, link, [&](std::FILE* file) {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) return 0;
    return errno != 0 ? errno : EIO;
  });
}

void writePictureFile(const std::string& output, const std::string& png) {
  std::string reason = writeWholeFile(output, png, AtLink::Replace);
  if (!reason.empty()) {
    throw Stop("Could not write the picture: " + output + ": " + reason + "\n", EXIT_WRITE_FAILED, false);
  }
}

void writeLtaFile(const OutputPaths& outputs, const Model& model,
                  const Options& options, Console& console) {
  const std::string& output = outputs.lta;
  const AtLink link = outputs.followLtaLink ? AtLink::Follow : AtLink::Replace;
  std::string reason = replaceFile(output, link, [&](std::FILE* file) {
    FileSink sink(file, TEXT_FILES_USE_CRLF);
    writeLtaDocument(sink, model, options, console);
    sink.flush();
    return sink.ok() ? 0 : sink.error();
  });
  if (!reason.empty()) {
    throw Stop("Could not write the LTA file: " + output + ": " + reason + "\n", EXIT_WRITE_FAILED, false);
  }
}

}  // namespace korvex
