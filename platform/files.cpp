#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "text/number_format.h"

#ifdef _WIN32

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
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

std::string nativePathText(const std::filesystem::path& path) {
#ifdef _WIN32
  std::filesystem::path native = path;
  return utf8(native.make_preferred().wstring().c_str());
#else
  return path.string();
#endif
}

std::string withNativeSeparators(std::string path) {
  if constexpr (std::filesystem::path::preferred_separator != '/') {
    for (char& c : path) {
      if (c == '/') c = static_cast<char>(std::filesystem::path::preferred_separator);
    }
  }
  return path;
}

std::string systemReason(const std::error_code& ec) {
  std::string reason = ec.message();
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' ||
                             reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "error " + signedText(ec.value()) : reason;
}

std::string systemReason(int errnoValue) { return systemReason(std::error_code(errnoValue, std::generic_category())); }

namespace {

#ifdef _WIN32
// The errno value that a failed file call's GetLastError() stands for, so that
// reasons read as they do on every other system; EIO for the rest.
int errnoOfLastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
      return EINVAL;
    default:
      return EIO;
  }
}
#endif

void removeFile(const std::string& path) {
#ifdef _WIN32
  _wremove(wide(path).c_str());
#else
  std::remove(path.c_str());
#endif
}

}  // namespace

// The interrupt table: one entry per temporary file that exists now. The
// handlers run at any moment on any thread, so they read only fixed arrays and
// lock-free atomics, and the states make sure no path is read while it is
// written: a writer claims a free entry, writes the path, then publishes it;
// a handler takes a published entry for itself before it removes the file, and
// an entry that a handler took is never given out again (the process is ending).
namespace {

#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

// Two entries per worker (-jobs is at most 1024: a LOD's dump and its weight
// dump are open together) and some to spare.
constexpr std::size_t TEMP_SLOTS = 2100;
// Longer paths cannot be opened on POSIX; on Windows such a file is only not
// removed on an interrupt.
constexpr std::size_t TEMP_PATH_CAPACITY = 4096;

enum SlotState : int { SLOT_FREE, SLOT_WRITING, SLOT_PUBLISHED, SLOT_REMOVING };

static_assert(std::atomic<int>::is_always_lock_free, "the interrupt handlers need lock-free atomics");
std::atomic<int> slotStates[TEMP_SLOTS];
PathChar slotPaths[TEMP_SLOTS][TEMP_PATH_CAPACITY];

int registerTempPath(const PathChar* path, std::size_t length) {
  if (length >= TEMP_PATH_CAPACITY) return -1;
  for (std::size_t i = 0; i < TEMP_SLOTS; ++i) {
    int expected = SLOT_FREE;
    if (!slotStates[i].compare_exchange_strong(expected, SLOT_WRITING, std::memory_order_acquire)) continue;
    std::memcpy(slotPaths[i], path, length * sizeof(PathChar));
    slotPaths[i][length] = 0;
    slotStates[i].store(SLOT_PUBLISHED, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void unregisterTempPath(int slot) {
  if (slot < 0) return;
  int expected = SLOT_PUBLISHED;
  slotStates[slot].compare_exchange_strong(expected, SLOT_FREE, std::memory_order_release);
}

// Async-signal-safe: atomics and the system's unlink only.
void removeRegisteredTempFiles() {
  for (std::size_t i = 0; i < TEMP_SLOTS; ++i) {
    int expected = SLOT_PUBLISHED;
    if (!slotStates[i].compare_exchange_strong(expected, SLOT_REMOVING, std::memory_order_acquire)) continue;
#ifdef _WIN32
    DeleteFileW(slotPaths[i]);
#else
    unlink(slotPaths[i]);
#endif
  }
}

// Hex digits of v, without leading zeros.
std::string hex(std::uint64_t v) {
  std::string s;
  do {
    s.insert(s.begin(), "0123456789abcdef"[v & 15]);
    v >>= 4;
  } while (v != 0);
  return s;
}

// The folder part of a path, with its separator ("" for a bare name).
std::string folderOf(const std::string& path) {
#ifdef _WIN32
  std::size_t cut = path.find_last_of("/\\:");
#else
  std::size_t cut = path.rfind('/');
#endif
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::atomic<std::uint32_t> tempCounter{0};

// An interrupt must not miss a file that another thread is creating at that
// moment (its unlink could come before the file exists). Creation therefore
// runs inside a window that the handler waits for, and none begins once the
// handler has started; the handler never runs inside a window of its own
// thread, as the window blocks the signals there.
// RUN_GOING until an interrupt (RUN_INTERRUPTED) or the run's last step
// (RUN_LAST_STEP), whichever comes first: the two exclude each other.
enum RunState : int { RUN_GOING, RUN_INTERRUPTED, RUN_LAST_STEP };
std::atomic<int> runState{RUN_GOING};
std::atomic<int> creatingNow{0};

// Sleeps until the process ends.
[[noreturn]] void waitForTheEnd() {
  for (;;) {
#ifdef _WIN32
    Sleep(INFINITE);
#else
    pause();
#endif
  }
}

class CreationWindow {
 public:
  CreationWindow() {
#ifndef _WIN32
    sigset_t block;
    sigemptyset(&block);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, s);
    pthread_sigmask(SIG_BLOCK, &block, &saved_);
#endif
    creatingNow.fetch_add(1);
    if (runState.load() == RUN_INTERRUPTED) {
      // The process is ending: wait for it rather than start a file.
      creatingNow.fetch_sub(1);
      waitForTheEnd();
    }
  }
  ~CreationWindow() {
    creatingNow.fetch_sub(1);
#ifndef _WIN32
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
#endif
  }
  CreationWindow(const CreationWindow&) = delete;
  CreationWindow& operator=(const CreationWindow&) = delete;

 private:
#ifndef _WIN32
  sigset_t saved_;
#endif
};

// Async-signal-safe. False once the run's last step has begun (the
// interrupt is then left alone); else ends the creations under way (a file a
// moment), removes every registered file and returns true.
bool removeTempFilesForInterrupt() {
  int expected = RUN_GOING;
  if (!runState.compare_exchange_strong(expected, RUN_INTERRUPTED) && expected == RUN_LAST_STEP) return false;
  for (int waited = 0; waited < 1000 && creatingNow.load() != 0; ++waited) {
#ifdef _WIN32
    Sleep(1);
#else
    struct timespec ms = {0, 1000000};
    nanosleep(&ms, nullptr);
#endif
  }
  removeRegisteredTempFiles();
  return true;
}

}  // namespace

void enterLastStep() {
  int expected = RUN_GOING;
  if (!runState.compare_exchange_strong(expected, RUN_LAST_STEP) && expected == RUN_INTERRUPTED) waitForTheEnd();
}

TempFile::TempFile(const std::string& target) : target_(target) {
  const std::string folder = folderOf(target);
#ifdef _WIN32
  static const std::string pid = hex(GetCurrentProcessId());
#else
  static const std::string pid = hex(static_cast<std::uint64_t>(getpid()));
#endif
  CreationWindow window;
  // The name is this process's own; an existing one is a leftover of an earlier
  // process with the same id, so the next number is tried.
  for (unsigned attempt = 0; attempt < 100 && file_ == nullptr; ++attempt) {
    path_ = folder + ".kvx" + pid + "-" + hex(tempCounter++) + ".tmp";
    // Published before the file exists, so that no moment is left in which an
    // interrupt would miss it.
#ifdef _WIN32
    std::wstring w = wide(path_);
    slot_ = registerTempPath(w.c_str(), w.size());
    // Shared for deletion, so that the interrupt handler can delete it while a
    // worker still has it open (with _wopen the deletion would be refused).
    // CREATE_NEW fails on an existing name; the handle is not inherited.
    HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    error_ = h == INVALID_HANDLE_VALUE ? errnoOfLastError() : 0;
    bool taken = error_ == EEXIST;
    int fd = h == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (h != INVALID_HANDLE_VALUE && fd < 0) CloseHandle(h);
    if (fd >= 0) {
      file_ = _fdopen(fd, "wb");
      if (file_ == nullptr) {
        error_ = errno;
        _close(fd);
      }
    } else if (h != INVALID_HANDLE_VALUE) {
      error_ = errno;
    }
    bool created = h != INVALID_HANDLE_VALUE;
#else
    slot_ = registerTempPath(path_.c_str(), path_.size());
    int fd = open(path_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    error_ = fd < 0 ? errno : 0;
    bool taken = error_ == EEXIST;
    if (fd >= 0) {
      file_ = fdopen(fd, "wb");
      if (file_ == nullptr) {
        error_ = errno;
        close(fd);
      }
    }
    bool created = fd >= 0;
#endif
    if (file_ != nullptr) break;
    if (created) removeFile(path_);
    unregisterTempPath(slot_);
    slot_ = -1;
    if (!taken) break;
  }
  if (file_ == nullptr) {
    path_.clear();
    if (error_ == 0) error_ = EIO;
  } else {
    error_ = 0;
  }
}

TempFile::~TempFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!path_.empty()) removeFile(path_);
  unregisterTempPath(slot_);
}

int renameOnto(const std::string& from, const std::string& to) {
#ifdef _WIN32
  if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) return 0;
  return errnoOfLastError();
#else
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
#endif
}

bool TempFile::commit(const Place& place) {
  if (file_ == nullptr) return false;
  errno = 0;
  bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  if (!ok) error_ = errno != 0 ? errno : EIO;
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    error_ = errno != 0 ? errno : EIO;
  }
  file_ = nullptr;
  if (!ok) return false;
  if (time_) {
    std::error_code timeError;
    std::filesystem::last_write_time(toPath(path_), *time_, timeError);
  }
  const int placed = place ? place(path_, target_) : renameOnto(path_, target_);
  ok = placed == 0;
  if (!ok) error_ = placed;
  if (ok) {
    path_.clear();
    unregisterTempPath(slot_);
    slot_ = -1;
  }
  return ok;
}

int exchangeOnto(const std::string& from, const std::string& to, bool& exchanged) {
  exchanged = false;
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    exchanged = true;
    return 0;
  }
  // Nothing at to yet, or a file system that cannot swap: a plain rename.
#endif
  return renameOnto(from, to);
}

int moveAside(const std::string& from, const std::string& to) {
#ifdef _WIN32
  // Without MOVEFILE_REPLACE_EXISTING an existing name fails the move.
  if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0) return 0;
  return errnoOfLastError();
#else
  // A second name that cannot replace anything, then the first one removed.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  const int error = errno;
  if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP && error != EMLINK && error != ENOSYS) return error;
  // A file system without hard links: the name looked at first (the caller
  // holds the folder's lock, so no other korvex makes it meanwhile).
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
#endif
}

std::string fileStamp(const std::string& path, bool withStatusChange) {
#ifdef _WIN32
  (void)path;
  (void)withStatusChange;
  return std::string();
#else
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return std::string();
  std::string stamp;
  for (std::uint64_t v : {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                          static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_mtim.tv_sec),
                          static_cast<std::uint64_t>(st.st_mtim.tv_nsec)}) {
    if (!stamp.empty()) stamp += ':';
    stamp += std::to_string(v);
  }
  if (withStatusChange) {
    stamp.append(":").append(std::to_string(static_cast<std::uint64_t>(st.st_ctim.tv_sec)));
    stamp.append(":").append(std::to_string(static_cast<std::uint64_t>(st.st_ctim.tv_nsec)));
  }
  return stamp;
#endif
}

FolderLock::FolderLock(const std::string& folder) {
  const std::string at = folder.empty() ? std::string(".") : folder;
#ifdef _WIN32
  const std::wstring path = wide(genericPathText(toPath(at) / FOLDER_LOCK_NAME));
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  OVERLAPPED whole{};
  if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole) == 0) {
    CloseHandle(h);
    return;
  }
  handle_ = h;
#else
  fd_ = open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    close(fd_);
    fd_ = -1;
    return;
  }
#endif
}

FolderLock::~FolderLock() {
#ifdef _WIN32
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));  // closing the handle ends its lock
#else
  if (fd_ >= 0) close(fd_);  // closing the only descriptor of the open folder ends its lock
#endif
}

std::optional<std::filesystem::file_time_type> modificationTime(const std::string& path) {
  std::error_code ec;
  std::filesystem::file_time_type time = std::filesystem::last_write_time(toPath(path), ec);
  if (ec) return std::nullopt;
  return time;
}

std::string nearestExistingFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  fs::path existing = toPath(folder.empty() ? std::string(".") : folder);
  for (std::error_code ec; !fs::exists(existing, ec) && existing.has_relative_path();) {
    existing = existing.parent_path();
    if (existing.empty()) existing = ".";
  }
  return nativePathText(existing);
}

std::string folderWriteFailure(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(toPath(folder), ec)) return systemReason(std::make_error_code(std::errc::not_a_directory));
  // A block or more, flushed to the system: a full file system refuses the
  // write even where it still creates the file.
  TempFile probe(genericPathText(toPath(folder) / "probe"));
  if (!probe.isOpen()) return systemReason(probe.error());
  static const char block[4096] = {};
  errno = 0;
  if (std::fwrite(block, 1, sizeof block, probe.file()) != sizeof block || std::fflush(probe.file()) != 0) {
    return systemReason(errno != 0 ? errno : EIO);
  }
  return std::string();
}

void writeStandardError(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::size_t registeredTempFiles() {
  std::size_t n = 0;
  for (const std::atomic<int>& state : slotStates) n += state.load() == SLOT_PUBLISHED;
  return n;
}

bool seekFile(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

namespace {

// "f" and the device and file number of the file at path (through a link
// when followLink), or an empty string when there is none.
std::string existingIdentity(const std::string& path, bool followLink) {
#ifdef _WIN32
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::string();
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!known) return std::string();
  std::string key = "f";
  return key.append(std::to_string(info.dwVolumeSerialNumber))
      .append(":")
      .append(std::to_string((std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow));
#else
  struct stat st;
  if ((followLink ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return std::string();
  std::string key = "f";
  return key.append(std::to_string(static_cast<std::uint64_t>(st.st_dev)))
      .append(":")
      .append(std::to_string(static_cast<std::uint64_t>(st.st_ino)));
#endif
}

}  // namespace

bool isSpecialFile(const std::string& path, bool followLink) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status there = followLink ? fs::status(toPath(path), ec) : fs::symlink_status(toPath(path), ec);
  return !ec && fs::exists(there) && !fs::is_regular_file(there) && !fs::is_directory(there) &&
         !fs::is_symlink(there);
}

namespace {

// The entry of path in its folder: the folder's identity and the name, when
// the path ends in a name and its folder exists; else an empty string.
std::string folderEntryKey(const std::filesystem::path& p) {
  const std::filesystem::path name = p.filename();
  if (name.empty() || name == "." || name == "..") return std::string();
  const std::filesystem::path folder = p.parent_path();
  std::string key = existingIdentity(folder.empty() ? std::string(".") : genericPathText(folder), true);
  if (key.empty()) return key;
  return key.append("/").append(fileNameKey(genericPathText(name)));
}

}  // namespace

std::string fileIdentity(const std::string& path, bool followLink) {
  namespace fs = std::filesystem;
  std::string key = existingIdentity(path, followLink);
  if (!key.empty()) return key;
  // A file yet to be made: its name in the folder it would be made in, when
  // that folder exists (one look-up, where resolving the whole path takes one
  // per part of it).
  const fs::path p = toPath(path);
  key = folderEntryKey(p);
  if (!key.empty()) return key;
  std::error_code ec;
  fs::path absolute = fs::absolute(p, ec);
  if (ec) absolute = p;
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  std::string byPath = "p";
  return byPath.append(fileNameKey(genericPathText(ec ? absolute.lexically_normal() : resolved)));
}

std::string linkTarget(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(toPath(path), ec))) return path;
  fs::path leadsTo = fs::read_symlink(toPath(path), ec);
  if (!ec && leadsTo.is_relative()) leadsTo = toPath(path).parent_path() / leadsTo;
  const fs::path resolved = fs::weakly_canonical(ec ? toPath(path) : leadsTo, ec);
  return ec ? path : genericPathText(resolved);
}

std::string entryIdentity(const std::string& path, bool followLink) {
  const std::string entry = followLink ? linkTarget(path) : path;
  const std::string key = folderEntryKey(toPath(entry));
  return key.empty() ? fileIdentity(entry, false) : key;
}

void ignoreBrokenPipe() {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

void fillClosedStandardDescriptors() {
#ifdef _WIN32
  const DWORD handles[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int fd = 0; fd < 3; ++fd) {
    HANDLE h = GetStdHandle(handles[fd]);
    intptr_t os = _get_osfhandle(fd);
    bool present = h != nullptr && h != INVALID_HANDLE_VALUE && os != -1 && os != -2;
    if (present) continue;
    int null = _wopen(L"NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (null < 0) continue;
    if (null != fd) {
      _dup2(null, fd);  // also makes it the standard handle
      _close(null);
    }
  }
#else
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are all open, so the new one gets this number.
    int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0) {
      if (null != fd) {
        dup2(null, fd);
        close(null);
      }
      continue;
    }
    // No null device (a bare chroot): a pipe with its other end closed holds
    // the number as well; reads see its end, writes fail (SIGPIPE is ignored).
    int ends[2];
    if (pipe(ends) != 0) continue;
    int keep = fd == 0 ? ends[0] : ends[1];
    int other = fd == 0 ? ends[1] : ends[0];
    if (keep != fd) {
      dup2(keep, fd);
      close(keep);
    }
    if (other != fd) close(other);
  }
#endif
}

namespace {

std::atomic<void (*)()> interruptAnnouncer{nullptr};

void announceTheInterrupt() {
  if (void (*announce)() = interruptAnnouncer.load()) announce();
}

#ifdef _WIN32
BOOL WINAPI onConsoleControl(DWORD event) {
  UINT status;
  switch (event) {
    case CTRL_C_EVENT: status = 128 + 2; break;       // as SIGINT
    case CTRL_BREAK_EVENT: status = 128 + 21; break;  // as SIGBREAK
    case CTRL_CLOSE_EVENT: status = 128 + 1; break;   // as SIGHUP
    default: return FALSE;
  }
  if (!removeTempFilesForInterrupt()) return TRUE;
  announceTheInterrupt();
  // Not ExitProcess: another thread may hold a lock that exit handlers need.
  TerminateProcess(GetCurrentProcess(), status);
  return TRUE;
}
#else
void onInterruptSignal(int number) {
  if (!removeTempFilesForInterrupt()) return;
  announceTheInterrupt();
  _exit(128 + number);
}
#endif

}  // namespace

void announceInterruptWith(void (*announce)()) { interruptAnnouncer.store(announce); }

std::string_view interruptStatuses() {
#ifdef _WIN32
  return "Ctrl-C 130, Ctrl-Break 149, console closed 129";
#else
  return "Ctrl-C 130, SIGTERM 143, SIGHUP 129";
#endif
}

void removeTempFilesOnInterrupt() {
#ifdef _WIN32
  SetConsoleCtrlHandler(onConsoleControl, TRUE);
#else
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onInterruptSignal;
  // A signal left alone in the last step must not cut short the write it came in.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  const int signals[3] = {SIGINT, SIGTERM, SIGHUP};
  for (int s : signals) sigaddset(&action.sa_mask, s);
  for (int s : signals) {
    struct sigaction previous;
    // nohup and background jobs of a shell ignore some of them on purpose.
    if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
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

std::FILE* binaryStandardOutput() {
#ifdef _WIN32
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  return stdout;
}

}  // namespace korvex
