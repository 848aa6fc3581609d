// File operations that differ between platforms: temporary output files,
// atomic replacement, file identities and the standard descriptors. The
// removal of temporary files when the run is interrupted is in
// platform/interrupts.h.
//
// Paths are UTF-8 byte strings everywhere in the program. On Windows they are
// converted to UTF-16 for the wide file functions, so that a file name with
// characters outside the ANSI code page can be read and written; elsewhere
// they are passed on unchanged.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace korvex {

// The line end of text files on this platform.
#ifdef _WIN32
constexpr bool TEXT_FILES_USE_CRLF = true;
#else
constexpr bool TEXT_FILES_USE_CRLF = false;
#endif

// std::fopen for a path in UTF-8.
std::FILE* openFile(const std::string& path, const char* mode);

// Moves a file's position to an offset from its start (64-bit offsets).
bool seekFile(std::FILE* file, std::uint64_t offset);

// A path object for a path in UTF-8, and the UTF-8 text (with "/"
// separators) of a path object.
std::filesystem::path toPath(const std::string& path);
std::string genericPathText(const std::filesystem::path& path);

// The UTF-8 text of a path object with this system's separators ("\" on
// Windows), and path with its "/" separators made this system's: the form of
// the paths korvex prints and joins.
std::string nativePathText(const std::filesystem::path& path);
std::string withNativeSeparators(std::string path);

// The system's text for an error ("Permission denied"), without the full
// stop or line end that some systems add: the REASON of the stops of files
// that cannot be opened or written.
std::string systemReason(const std::error_code& ec);
std::string systemReason(int errnoValue);

// How a TempFile is opened: for writing, or for writing and then reading
// back (a file copied elsewhere once complete).
enum class TempAccess { Write, WriteAndRead };

// A new file in target's folder with a short unique name (".kvx", the process
// id and a counter in hex, ".tmp"), opened for binary writing (and reading,
// with TempAccess::WriteAndRead) and created with the mode of any new file
// (the umask applies). It is removed on destruction unless commit() moved it
// onto the target. While it exists its path is in the table that the
// interrupt handlers clear (platform/interrupts.h).
class TempFile {
 public:
  explicit TempFile(const std::string& target, TempAccess access = TempAccess::Write);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  std::FILE* file() const { return file_; }
  const std::string& path() const { return path_; }
  bool isOpen() const { return file_ != nullptr; }
  // The modification time the file gets when committed (that of the model it
  // was made from); none: the time it was written.
  void setModificationTime(const std::optional<std::filesystem::file_time_type>& time) { time_ = time; }
  // How a finished file is put in place of its target: given the temporary
  // file's path and the target, returns 0 or the errno value of the failure.
  using Place = std::function<int(const std::string& temporary, const std::string& target)>;
  // Flushes, closes, sets the modification time and renames onto the target
  // (with place, place does); false on any failure (but a time that cannot be
  // set, which leaves the time of the write).
  bool commit(const Place& place = {});
  // Why the creation or the commit failed, as an errno value (0 when neither
  // did); on Windows the system's error is mapped to the errno it stands for.
  int error() const { return error_; }

 private:
  std::string target_;
  std::string path_;
  std::FILE* file_ = nullptr;
  int slot_ = -1;  // entry in the interrupt table, or -1
  int error_ = 0;
  std::optional<std::filesystem::file_time_type> time_;
};

// The system's folder for temporary files (on POSIX the first of TMPDIR,
// TMP, TEMP and TEMPDIR that is set, else /tmp; on Windows that of TMP or
// TEMP), with this system's separators; empty, with the system's error in
// ec, when that is no folder.
std::string temporaryFolder(std::error_code& ec);

// Renames from onto to, replacing a file there; 0 or the errno value of the
// failure.
int renameOnto(const std::string& from, const std::string& to);

// Puts the file at from in place of the one at to, as renameOnto does, but
// where the system can swap the two names at once (Linux), it does so: from
// then names the file that was at to (exchanged is set), for the caller to
// remove later, so that freeing its space happens outside whatever the
// caller holds. 0 or the errno value of the failure.
int exchangeOnto(const std::string& from, const std::string& to, bool& exchanged);

// Moves the file at from to the name to, which must not exist yet (EEXIST
// when it does: nothing is ever replaced there); 0 or the errno value of the
// failure.
int moveAside(const std::string& from, const std::string& to);

// What the system says of the file at path (not through a link) that any
// change of its bytes or its times changes: on POSIX its device, file number,
// size, modification and (withStatusChange) status-change times, the last of
// which a rename changes too; empty where there is none (on Windows, or when
// the file cannot be looked at), so that its bytes must be compared instead.
std::string fileStamp(const std::string& path, bool withStatusChange = true);

// Holds the lock of a folder while it lives, excluding every other holder in
// this and any other process (POSIX: an exclusive flock on the folder; on
// Windows a lock on the hidden file ".korvex-record.lock" in it). Where no
// lock can be had (a folder that cannot be opened) it holds none.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// The name of the file that FolderLock locks on Windows.
inline constexpr const char* FOLDER_LOCK_NAME = ".korvex-record.lock";

// The modification time of the file at path (through a link), when it has one.
std::optional<std::filesystem::file_time_type> modificationTime(const std::string& path);

// folder when it exists, else the nearest folder above it that does (where
// the folders on the way would be made), with this system's separators; "."
// for the empty path.
std::string nearestExistingFolder(const std::string& folder);

// Empty when a new file can be created in folder and a few kilobytes written
// to it (the probe file is removed again), else the system's reason: a folder
// without the right to write, a read-only or a full file system ("No space
// left on device"), a path that is no folder.
std::string folderWriteFailure(const std::string& folder);

// Writes text to standard error at once (write errors are ignored).
void writeStandardError(const std::string& text);

// A key that is equal for two paths exactly when they name one file: the
// device and file number where the file exists (on Windows the volume and
// file index); for a file yet to be made, those of its folder and its name,
// else (no folder either) the absolute path with its existing folders
// resolved and "." and ".." taken out. Names compare as fileNameKey does.
// With followLink a symbolic link stands for the file it leads to, else for
// the link itself.
std::string fileIdentity(const std::string& path, bool followLink);

// The file a symbolic link at path leads to, through every link on the way,
// or path when it is none. A link that leads to no file yet names the file to
// make: its target, read relative to the link's folder.
std::string linkTarget(const std::string& path);

// The identity of the directory entry at path: its folder's identity and its
// name (compared as fileNameKey does), with followLink the entry a symbolic
// link there leads to. A file replaced by rename is its entry, not its
// contents: two hard links to one file are two entries.
std::string entryIdentity(const std::string& path, bool followLink);

// True when path names a device, a pipe or a socket (with followLink, also
// through a symbolic link): something a file korvex writes never replaces.
bool isSpecialFile(const std::string& path, bool followLink);

// Opens the null device on each of standard input, output and error that is
// closed, so that no file the program opens can take its place (console text
// would land in it). On Windows a missing standard handle counts as closed.
// Called first thing in main, before anything opens a file.
void fillClosedStandardDescriptors();

// A key that is equal for two paths exactly when this system's file names
// take them for the same name: the path itself on POSIX, its upper case on
// Windows, whose file names ignore letter case.
std::string fileNameKey(const std::string& path);

// Standard output for a document written there (-o -, -report -): its bytes
// pass unchanged (Windows: binary mode, the line ends are the writer's).
std::FILE* binaryStandardOutput();

}  // namespace korvex
