#include "platform/files.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvex {

TempFile::TempFile(const std::string& target) : target_(target) {
#ifdef _WIN32
  for (unsigned attempt = 0; attempt < 1000 && file_ == nullptr; ++attempt) {
    path_ = target + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
    int fd = _open(path_.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0) file_ = _fdopen(fd, "wb");
  }
#else
  path_ = target + ".tmp-XXXXXX";
  int fd = mkstemp(path_.data());
  if (fd >= 0) {
    fchmod(fd, 0644 & ~[] {
      mode_t m = umask(0);
      umask(m);
      return m;
    }());
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) close(fd);
  }
#endif
  if (file_ == nullptr) path_.clear();
}

TempFile::~TempFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!path_.empty()) std::remove(path_.c_str());
}

bool TempFile::commit() {
  if (file_ == nullptr) return false;
  bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok) return false;
#ifdef _WIN32
  ok = MoveFileExA(path_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  ok = std::rename(path_.c_str(), target_.c_str()) == 0;
#endif
  if (ok) path_.clear();
  return ok;
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  bool same = std::filesystem::equivalent(std::filesystem::path(a), std::filesystem::path(b), ec);
  return !ec && same;
}

void ignoreBrokenPipe() {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace korvex
