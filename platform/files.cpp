#include "platform/files.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvex {

#ifdef _WIN32
namespace {

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

std::string utf8(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  s.pop_back();  // the terminator
  return s;
}

}  // namespace
#endif

std::vector<std::string> programArguments(int argc, char** argv) {
#ifdef _WIN32
  int n = 0;
  if (wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n)) {
    std::vector<std::string> args;
    for (int i = 0; i < n; ++i) args.push_back(utf8(w[i]));
    LocalFree(w);
    return args;
  }
#endif
  return std::vector<std::string>(argv, argv + argc);
}

std::FILE* openFile(const std::string& path, const char* mode) {
#ifdef _WIN32
  return _wfopen(wide(path).c_str(), wide(mode).c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

std::filesystem::path toPath(const std::string& path) {
#ifdef _WIN32
  return std::filesystem::path(wide(path));
#else
  return std::filesystem::path(path);
#endif
}

std::string genericPathText(const std::filesystem::path& path) {
#ifdef _WIN32
  return utf8(path.generic_wstring().c_str());
#else
  return path.generic_string();
#endif
}

namespace {

void removeFile(const std::string& path) {
#ifdef _WIN32
  _wremove(wide(path).c_str());
#else
  std::remove(path.c_str());
#endif
}

}  // namespace

TempFile::TempFile(const std::string& target) : target_(target) {
#ifdef _WIN32
  for (unsigned attempt = 0; attempt < 1000 && file_ == nullptr; ++attempt) {
    path_ = target + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
    int fd = _wopen(wide(path_).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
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
  if (!path_.empty()) removeFile(path_);
}

bool TempFile::commit() {
  if (file_ == nullptr) return false;
  bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok) return false;
#ifdef _WIN32
  ok = MoveFileExW(wide(path_).c_str(), wide(target_).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  ok = std::rename(path_.c_str(), target_.c_str()) == 0;
#endif
  if (ok) path_.clear();
  return ok;
}

bool seekFile(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  bool same = std::filesystem::equivalent(toPath(a), toPath(b), ec);
  return !ec && same;
}

void ignoreBrokenPipe() {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

std::string fileNameKey(const std::string& path) {
#ifdef _WIN32
  // The invariant locale's upper case, as the file system compares names.
  std::wstring w = wide(path);
  if (w.empty()) return path;
  std::wstring upper(w.size(), L'\0');
  int n = LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, w.data(), static_cast<int>(w.size()), upper.data(),
                       static_cast<int>(upper.size()));
  if (n <= 0) return path;
  upper.resize(static_cast<std::size_t>(n));
  return utf8(upper.c_str());
#else
  return path;
#endif
}

}  // namespace korvex
