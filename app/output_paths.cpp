/*
 * Derives output paths from the text of the input and option paths; linkedFolderOnTheWay alone
 * asks the file system. A caller first gets an OutputPaths from one of the functions for the
 * command line's cases, and glbOutputs or packOutputs may then change its lta member. Splitting
 * and joining share isSeparator, so both agree on where a folder ends.
 */
#include "app/output_paths.h"

#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace korvex {

namespace {

// path with its last three bytes replaced by extension, or "." and extension
// appended to a path shorter than that.
std::string withExtension(const std::string& path, const char* extension) {
  if (path.size() < 3) return path + "." + extension;
  std::string out = path;
  out.replace(out.size() - 3, 3, extension);
  return out;
}

bool isSeparator(char c) {
  // Windows paths also separate with "\\" and end a drive with ":" ("C:m.lta").
  constexpr bool windowsPaths = std::filesystem::path::preferred_separator == '\\';
  return c == '/' || (windowsPaths && (c == '\\' || c == ':'));
}

// The path up to and including its last separator ("" for a bare name).
std::string folderPart(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && !isSeparator(path[end - 1])) --end;
  // The separator stays on the folder, so this and fileNamePart join back to the same path without
  // joinPath.
  return path.substr(0, end);
}

}  // namespace

std::string outputPathFor(const std::string& inputPath) { return withExtension(inputPath, "lta"); }

std::string picturePathFor(const std::string& path) { return withExtension(path, "png"); }

std::string fileNamePart(const std::string& path) { return path.substr(folderPart(path).size()); }

std::string joinPath(const std::string& folder, const std::string& relative) {
  // An empty folder gets no separator, which would turn a relative path into one from the root.
  if (folder.empty() || isSeparator(folder.back())) return folder + relative;
  return folder + static_cast<char>(std::filesystem::path::preferred_separator) + relative;
}

OutputPaths outputsBeside(const std::string& inputPath) {
  return {outputPathFor(inputPath), inputPath, picturePathFor(inputPath)};
}

OutputPaths outputsAt(const std::string& inputPath, const std::string& ltaPath) {
  // Input "in/m.ltb" with "out/x.lta" gives the dump base "out/m.ltb" and the picture "out/x.png".
  return {ltaPath, folderPart(ltaPath) + fileNamePart(inputPath), picturePathFor(ltaPath), true};
}

OutputPaths outputsToStandardOutput(const std::string& inputPath) {
  return {"-", inputPath, picturePathFor(inputPath), false, true};
}

OutputPaths outputsBelow(const std::string& folder, const std::string& relative) {
  std::string dumpBase = joinPath(folder, relative);
  return {outputPathFor(dumpBase), dumpBase, picturePathFor(dumpBase)};
}

OutputPaths glbOutputs(OutputPaths outputs) {
  // Without the second test "-" would become "-.glb", as it is shorter than three bytes.
  if (!outputs.followLtaLink && !outputs.ltaToStandardOutput) outputs.lta = withExtension(outputs.lta, "glb");
  return outputs;
}

OutputPaths packOutputs(OutputPaths outputs) {
  if (!outputs.followLtaLink && !outputs.ltaToStandardOutput) outputs.lta = withExtension(outputs.lta, "ltb");
  return outputs;
}

std::string linkedFolderOnTheWay(const std::string& root, const std::string& relative) {
  namespace fs = std::filesystem;
  std::string folder = folderPart(relative);
  std::string walked = root;
  // For root "out" and "a/b/m.ltb" this checks "out/a", then "out/a/b"; neither root itself nor
  // the file is checked.
  for (std::size_t start = 0; start < folder.size();) {
    std::size_t end = start;
    while (end < folder.size() && !isSeparator(folder[end])) ++end;
    walked = joinPath(walked, folder.substr(start, end - start));
    std::error_code ec;
    // symlink_status looks at the link itself, where status would follow it. A folder that does
    // not exist yet is no link, so the walk goes on.
    if (fs::is_symlink(fs::symlink_status(toPath(walked), ec))) return walked;
    start = end + 1;
  }
  return std::string();
}

}  // namespace korvex
