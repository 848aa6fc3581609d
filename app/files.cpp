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

bool readLtbFile(const std::string& path, Model& model, Options& options, Console& console) {
  model.inputPath = path;
  printTryingToOpen(path, options.profile, console);

  InputFile file(path);
  if (!file.isOpen()) {
    console.text("Failed!... Closing\n");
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

void writeLtaFile(std::string& path, const Model& model, const Options& options, Console& console) {
  std::string output = outputPathFor(path);
  if (sameFile(path, output)) {
    throw Stop("Output would overwrite the input file: " + output + "\n", EXIT_WRITE_FAILED, false);
  }
  Stop writeFailed("Could not write the LTA file: " + output + "\n", EXIT_WRITE_FAILED, false);
  TempFile temp(output);
  if (!temp.isOpen()) throw writeFailed;
  FileSink sink(temp.file(), TEXT_FILES_USE_CRLF);
  writeLtaDocument(sink, model, options, console);
  sink.flush();
  if (!sink.ok() || !temp.commit()) throw writeFailed;
  path = output;
}

}  // namespace korvex
