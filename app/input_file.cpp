/*
 * Checks a path's type and takes its size before opening it, and throws at the first check that
 * fails, so a constructed object holds an open handle until its destructor closes it.
 */
#include "app/input_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "model/stop.h"
#include "platform/files.h"

namespace korvex {

InputFile::InputFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = toPath(path);
  // Only a regular file is opened: a FIFO or a device would block or never end.
  fs::file_status status = fs::status(p, ec);
  // A missing file can be reported with ec clear, and ENOENT then supplies the reason.
  if (ec || status.type() == fs::file_type::not_found) {
    throw fileStop(FileStep::Open, path, ec ? systemReason(ec) : systemReason(ENOENT));
  }
  if (status.type() == fs::file_type::directory) throw fileStop(FileStep::Open, path, systemReason(EISDIR));
  if (status.type() != fs::file_type::regular) throw fileStop(FileStep::Open, path, "Not a regular file");
  std::uintmax_t size = fs::file_size(p, ec);
  if (ec) throw fileStop(FileStep::Open, path, systemReason(ec));
  // Cleared so that an old error is not reported as the reason; EACCES stands in when errno stays
  // 0.
  errno = 0;
  file_ = openFile(path, "rb");
  if (file_ == nullptr) throw fileStop(FileStep::Open, path, systemReason(errno != 0 ? errno : EACCES));
  size_ = size;
}

InputFile::~InputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

}  // namespace korvex
