#include "app/files.h"

#include <filesystem>
#include <system_error>

#include "lta/document.h"
#include "lta/text_sink.h"
#include "ltb/header.h"
#include "ltb/input.h"
#include "platform/console.h"
#include "platform/files.h"

namespace korvex {

InputFile::InputFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = toPath(path);
  if (!std::filesystem::is_regular_file(p, ec)) return;
  std::uintmax_t size = std::filesystem::file_size(p, ec);
  if (ec) return;
  file_ = openFile(path, "rb");
  size_ = size;
}

InputFile::~InputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool readLtbFile(const std::string& path, Model& model, Options& options, Console& console,
                 const std::string& dumpBase) {
  model.inputPath = dumpBase.empty() ? path : dumpBase;
  printTryingToOpen(path, options.profile, console);

  InputFile file(path);
  if (!file.isOpen()) {
    console.alert("Failed!... Closing\n");
    return true;
  }
  console.text("Success... Continuing\n");
  ByteReader in(file.file(), file.size());
  readLtbBytes(in, model, options, console);
  return false;
}

std::string outputPathFor(const std::string& inputPath) {
  if (inputPath.size() < 3) return inputPath + ".lta";
  std::string out = inputPath;
  out.replace(out.size() - 3, 3, "lta");
  return out;
}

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

OutputPaths outputsBeside(const std::string& inputPath) { return {outputPathFor(inputPath), inputPath}; }

OutputPaths outputsAt(const std::string& inputPath, const std::string& ltaPath) {
  return {ltaPath, folderPart(ltaPath) + fileNamePart(inputPath)};
}

OutputPaths outputsBelow(const std::string& folder, const std::string& relative) {
  std::string dumpBase = joinPath(folder, relative);
  return {outputPathFor(dumpBase), dumpBase};
}

bool createParentFolders(const std::string& path) {
  std::filesystem::path folder = toPath(path).parent_path();
  if (folder.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return !ec;
}

void writeLtaFile(const std::string& inputPath, const std::string& output, const Model& model,
                  const Options& options, Console& console) {
  if (sameFile(inputPath, output)) {
    throw Stop("Output would overwrite the input file: " + output + "\n", EXIT_WRITE_FAILED, false);
  }
  Stop writeFailed("Could not write the LTA file: " + output + "\n", EXIT_WRITE_FAILED, false);
  if (!createParentFolders(output)) throw writeFailed;
  TempFile temp(output);
  if (!temp.isOpen()) throw writeFailed;
  FileSink sink(temp.file(), TEXT_FILES_USE_CRLF);
  writeLtaDocument(sink, model, options, console);
  sink.flush();
  if (!sink.ok() || !temp.commit()) throw writeFailed;
}

}  // namespace korvex
