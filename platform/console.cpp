#include "platform/console.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/files.h"
#include "platform/interrupts.h"
#include "text/byte_strings.h"
#include "text/number_format.h"
#include "text/sinks.h"

#ifdef _WIN32

#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvex {

namespace {

#ifdef _WIN32
HANDLE consoleHandle(bool toStandardError) {
  return GetStdHandle(toStandardError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}
#endif

bool streamIsTerminal(bool toStandardError) {
#ifdef _WIN32
  // A console, not merely a character device (_isatty is also true for NUL).
  DWORD mode;
  return GetConsoleMode(consoleHandle(toStandardError), &mode) != 0;
#else
  return isatty(toStandardError ? STDERR_FILENO : STDOUT_FILENO) == 1;
#endif
}

#ifdef _WIN32
// Whether two handles are of one file: by volume and file id (FileIdInfo,
// Windows 8 and later, which asks for no access the handle lacks: a
// redirection's handle may be for writing alone), else by volume serial
// number and file index.
bool handlesOfOneFile(HANDLE a, HANDLE b) {
  FILE_ID_INFO idA, idB;
  if (GetFileInformationByHandleEx(a, FileIdInfo, &idA, sizeof idA) &&
      GetFileInformationByHandleEx(b, FileIdInfo, &idB, sizeof idB)) {
    return idA.VolumeSerialNumber == idB.VolumeSerialNumber &&
           std::memcmp(&idA.FileId, &idB.FileId, sizeof idA.FileId) == 0;
  }
  BY_HANDLE_FILE_INFORMATION infoA, infoB;
  if (!GetFileInformationByHandle(a, &infoA) || !GetFileInformationByHandle(b, &infoB)) return false;
  return infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber && infoA.nFileIndexHigh == infoB.nFileIndexHigh &&
         infoA.nFileIndexLow == infoB.nFileIndexLow;
}
#endif

// Whether standard output and standard error are one file (`> log 2>&1`, one
// pipe for both), compared as files (device and file number; on Windows the
// handles' volume and file id), so that a failure told on both would reach
// it twice. False when either cannot be asked.
bool standardStreamsAreOneFile() {
#ifdef _WIN32
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE || err == nullptr || err == INVALID_HANDLE_VALUE) return false;
  return out == err || handlesOfOneFile(out, err);
#else
  struct stat o, e;
  if (fstat(STDOUT_FILENO, &o) != 0 || fstat(STDERR_FILENO, &e) != 0) return false;
  return o.st_dev == e.st_dev && o.st_ino == e.st_ino;
#endif
}

// Writes all of s to standard error (1) or output (0), dropping errors;
// async-signal-safe.
void writeStandard(bool error, const char* s, std::size_t size) {
#ifdef _WIN32
  HANDLE h = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  while (size > 0) {
    DWORD step = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!WriteFile(h, s, step, &done, nullptr) || done == 0) return;
    s += done;
    size -= done;
  }
#else
  const int fd = error ? STDERR_FILENO : STDOUT_FILENO;
  while (size > 0) {
    ssize_t done = write(fd, s, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    s += done;
    size -= static_cast<std::size_t>(done);
  }
#endif
}

// Standard output (or standard error, once set), one write per chunk, with
// the line ends of text files ("\r\n" on Windows, also on a console). Errors
// (a closed pipe, a full disk) are dropped on purpose.
// Console text being written, and whether an interrupt is being told: once
// it is, no thread writes console text, so that the interrupt's line is the
// last the console shows (the other threads run on until the process ends).
std::atomic<int> consoleWritesInFlight{0};
std::atomic<bool> interruptTold{false};

class StdoutSink : public TextSink {
 public:
  StdoutSink() : TextSink(TEXT_FILES_USE_CRLF, LINE_CAPACITY) {}
  void useStandardError() { toStandardError_ = true; }

 protected:
  void drain(const char* data, std::size_t size) override {
    consoleWritesInFlight.fetch_add(1);
    if (!interruptTold.load()) write(data, size);
    consoleWritesInFlight.fetch_sub(1);
  }

 private:
  void write(const char* data, std::size_t size) {
#ifdef _WIN32
    // Straight to the handle: the C library's unbuffered standard output on
    // a character device (NUL, or under Wine a redirection to /dev/null)
    // makes a system call per byte.
    writeStandard(toStandardError_, data, size);
#else
    std::FILE* out = toStandardError_ ? stderr : stdout;
    std::size_t n = std::fwrite(data, 1, size, out);
    (void)n;
    std::fflush(out);
    std::clearerr(out);
#endif
  }

  bool toStandardError_ = false;
};

// Standard output gets the text once this much of it waits (and at every flush).
constexpr std::size_t FLUSH_BYTES = 4096;

constexpr const char* LINE_END = TEXT_FILES_USE_CRLF ? "\r\n" : "\n";

// What an interrupt tells, as the console last left it: in a log, a line on
// standard error (after the end of the console's open line when the console
// is that log); on a terminal, the end of the line that was being written
// (the progress line), so that the shell's prompt starts on a line of its
// own. The console's text is on standard error under -o - and -report -
// (standard output holds the document alone), or when both are one file.
std::atomic<bool> interruptTellsError{false};
std::atomic<bool> terminalLineOpen{false};
std::atomic<bool> consoleOnError{false};

// Waits a little for console text another thread is writing (up to 50 ms:
// the interrupted thread may be one of them, and a full pipe may hold one).
void letConsoleWritesEnd() {
  for (int i = 0; i < 50 && consoleWritesInFlight.load() > 0; ++i) {
#ifdef _WIN32
    Sleep(1);
#else
    const timespec millisecond{0, 1000000};
    nanosleep(&millisecond, nullptr);  // async-signal-safe
#endif
  }
}

void announceInterrupt() {
  // Told once, whichever thread or signal comes first.
  if (interruptTold.exchange(true)) return;
  letConsoleWritesEnd();
  const bool onError = consoleOnError.load();
  const bool lineOpen = terminalLineOpen.load();
  if (interruptTellsError.load()) {
    if (onError && lineOpen) writeStandard(true, LINE_END, TEXT_FILES_USE_CRLF ? 2 : 1);
    constexpr char text[] = "korvex: interrupted";
    writeStandard(true, text, sizeof text - 1);
    writeStandard(true, LINE_END, TEXT_FILES_USE_CRLF ? 2 : 1);
  } else if (lineOpen) {
    writeStandard(onError, LINE_END, TEXT_FILES_USE_CRLF ? 2 : 1);
  }
}

}  // namespace

// The kept text of a Capture console with a limit: past it, all of it is
// dropped and nothing more is kept.
class CappedSink final : public StringSink {
 public:
  explicit CappedSink(std::size_t limit) : StringSink(false, TextSink::LINE_CAPACITY), limit_(limit) {}
  bool overflowed() const { return overflowed_; }

 protected:
  void drain(const char* data, std::size_t size) override {
    if (overflowed_) return;
    std::string& text = stored();
    if (size > limit_ - text.size()) {
      overflowed_ = true;
      std::string().swap(text);
      return;
    }
    text.append(data, size);
  }

 private:
  std::size_t limit_;
  bool overflowed_ = false;
};

Console::Console(Mode mode) : Console(mode, SIZE_MAX) {}

Console::Console(Mode mode, std::size_t captureLimit) : mode_(mode) {
  if (mode_ == Mode::Stdout) {
    out_ = std::make_unique<StdoutSink>();
  } else if (mode_ == Mode::Capture) {
    auto kept = std::make_unique<CappedSink>(captureLimit);
    kept_ = kept.get();
    out_ = std::move(kept);
  }
  detectTerminal();
}

bool Console::captureOverflowed() const { return kept_ != nullptr && kept_->overflowed(); }

void Console::detectTerminal() {
  terminal_ = mode_ == Mode::Stdout && streamIsTerminal(toStandardError_);
  outputIsTerminal_ = terminal_;
  outputIsStandardError_ = mode_ == Mode::Stdout && (toStandardError_ || standardStreamsAreOneFile());
  if (mode_ == Mode::Stdout) {
    // The console text does not hold the interrupt, wherever it goes.
    interruptTellsError.store(!outputIsTerminal_);
    consoleOnError.store(outputIsStandardError_);
    announceInterruptWith(&announceInterrupt);
  }
#ifdef _WIN32
  // The batch progress line uses ANSI codes, which a Windows console obeys
  // only with virtual terminal processing; without it there is no progress line.
  windowsConsole_ = terminal_;
  if (terminal_) {
    HANDLE out = consoleHandle(toStandardError_);
    DWORD previous = 0;
    GetConsoleMode(out, &previous);
    if ((previous & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
      if (SetConsoleMode(out, previous | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        savedConsoleMode_ = previous;
        restoreConsoleMode_ = true;
      } else {
        terminal_ = false;
      }
    }
  }
#endif
}

Console::~Console() {
  flush();
#ifdef _WIN32
  if (restoreConsoleMode_) SetConsoleMode(consoleHandle(toStandardError_), static_cast<DWORD>(savedConsoleMode_));
#endif
}

void Console::useStandardError() {
  if (mode_ != Mode::Stdout || toStandardError_) return;
  flush();
#ifdef _WIN32
  if (restoreConsoleMode_) SetConsoleMode(consoleHandle(false), static_cast<DWORD>(savedConsoleMode_));
  restoreConsoleMode_ = false;
#endif
  toStandardError_ = true;
  static_cast<StdoutSink&>(*out_).useStandardError();
  detectTerminal();
}

void Console::text(std::string_view s) {
  if (!quiet_) alert(s);
}

void Console::alert(std::string_view s) {
  if (mode_ == Mode::Silent) return;
  for (char c : s) {
    if (c == '\n') {
      ++line_;
      column_ = 0;
    } else if (c == '\r') {
      column_ = 0;
    } else {
      ++column_;
    }
  }
  out_->append(s);
  if (mode_ != Mode::Stdout) return;
  // Not a terminal: every line goes out when it ends (one write for the
  // lines of one call).
  if (out_->pending().size() >= FLUSH_BYTES || (!outputIsTerminal_ && s.find('\n') != std::string_view::npos)) {
    flush();
  }
}

void Console::failure(std::string_view message) { failure(subject_, message); }

void Console::failure(std::string_view path, std::string_view message) {
  if (!tellsFailures()) return;
  std::string line = "korvex: ";
  if (!path.empty()) line.append(escapedForLine(path)).append(": ");
  line.append(escapedForLine(message)).append(LINE_END);
  // After what standard output holds: a log and the error stream that are one file keep their order.
  flush();
  writeStandard(true, line.data(), line.size());
}

void Console::u32(std::uint32_t v) {
  char digits[NUMBER_BUFFER];
  text(std::string_view(digits, static_cast<std::size_t>(formatU32(v, digits) - digits)));
}

void Console::i32(std::int32_t v) {
  char digits[NUMBER_BUFFER];
  text(std::string_view(digits, static_cast<std::size_t>(formatI32(v, digits) - digits)));
}

void Console::padded(std::uint64_t v, int width) {
  char digits[NUMBER_BUFFER];
  text(std::string_view(digits, static_cast<std::size_t>(formatU64Padded(v, width, digits) - digits)));
}

const std::string& Console::captured() const {
  static const std::string none;
  return kept_ != nullptr ? kept_->text() : none;
}

bool Console::escapesNames() const {
#ifdef _WIN32
  // Also a console without virtual terminal processing: it still moves to a
  // new line on the line ends of a name.
  if (windowsConsole_) return true;
#endif
  return terminal_;
}

void Console::name(std::string_view s) {
  if (quiet_ || mode_ == Mode::Silent) return;
  if (escapesNames()) {
    alert(escapedForLine(s));
  } else {
    alert(s);
  }
}

std::string Console::shown(std::string_view s) const {
  return escapesNames() ? escapedForLine(s) : std::string(s);
}

void Console::flush() {
  if (mode_ != Mode::Stdout) return;
  // Marked open before the text goes out: an interrupt that comes while or
  // just after it is written still ends the line (at worst it adds an empty
  // one when the text never got out).
  if (column_ != 0) terminalLineOpen.store(true);
  out_->flush();
  terminalLineOpen.store(column_ != 0);
}

CursorPosition Console::cursor() {
  flush();
  CursorPosition p;
  p.line = line_;
  p.column = column_;
#ifdef _WIN32
  if (mode_ == Mode::Stdout) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(consoleHandle(toStandardError_), &info)) {
      p.consoleX = info.dwCursorPosition.X;
      p.consoleY = info.dwCursorPosition.Y;
    }
  }
#endif
  return p;
}

bool Console::redrawsInPlace() const {
  if (mode_ == Mode::Silent || quiet_) return false;
#ifdef _WIN32
  if (mode_ == Mode::Stdout) return windowsConsole_;
#endif
  return terminal_;
}

bool Console::redrawDue() const {
  if (!drawnOnce_) return true;
  auto now = clock_ ? clock_() : std::chrono::steady_clock::now();
  return now - lastDrawn_ >= REDRAW_INTERVAL;
}

void Console::redrawn() {
  lastDrawn_ = clock_ ? clock_() : std::chrono::steady_clock::now();
  drawnOnce_ = true;
}

void Console::moveCursor(const CursorPosition& to) {
  if (mode_ == Mode::Silent || quiet_) return;
#ifdef _WIN32
  if (mode_ == Mode::Stdout) {
    flush();
    if (to.consoleX >= 0) {
      COORD c;
      c.X = static_cast<SHORT>(to.consoleX);
      c.Y = static_cast<SHORT>(to.consoleY);
      SetConsoleCursorPosition(consoleHandle(toStandardError_), c);
      line_ = to.line;
      column_ = to.column;
    }
    return;
  }
#endif
  if (!terminal_) return;
  // Relative moves keep working when the terminal has scrolled since the mark.
  if (line_ > to.line) {
    out_->append("\x1b[");
    out_->u32(static_cast<std::uint32_t>(line_ - to.line));
    out_->put('A');
  }
  out_->append("\x1b[");
  out_->u32(to.column + 1);
  out_->put('G');
  flush();
  line_ = to.line;
  column_ = to.column;
}

}  // namespace korvex
