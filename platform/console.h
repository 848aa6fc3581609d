// Console output: everything the program tells the user goes through here.
//
// Text is buffered in a TextSink (text/text_sink.h) and written to standard
// output (or kept, or dropped, for in-process runs); on Windows its line ends
// are stored as "\r\n". Write errors are ignored: a closed pipe on the console
// must never stop a conversion. The cursor functions move the console cursor
// back to a kept place; they act only on a terminal (Windows console calls,
// or ANSI codes on POSIX terminals) and write nothing otherwise.
//
// When standard output is not a terminal (a log file, a pipe), each line is
// written out as soon as it ends, so that a run cut short by an interrupt or
// a kill leaves everything it printed; and each failure is also told on
// standard error in one line, where a user whose output is redirected sees it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korvex {

class CappedSink;
class TextSink;

struct CursorPosition {
  std::uint64_t line = 0;
  std::uint32_t column = 0;
  int consoleX = -1;  // native console coordinates where the platform has them
  int consoleY = -1;
};

class Console {
 public:
  enum class Mode { Stdout, Capture, Silent };
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // A counter that is rewritten in place is drawn at most this often (its
  // last value always): each drawing moves the cursor and writes, which a
  // console can take far longer to do than the conversion takes to count.
  static constexpr std::chrono::milliseconds REDRAW_INTERVAL{50};

  explicit Console(Mode mode = Mode::Stdout);
  // A Capture console that keeps at most captureLimit bytes: text past them drops
  // everything kept (see captureOverflowed), so that the text of a file made
  // to be hostile, hundreds of times its size, is never held.
  Console(Mode mode, std::size_t captureLimit);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void text(std::string_view s);
  // Text that says something went wrong (stops, failures, warnings) or the
  // run's last line: written even when quiet.
  void alert(std::string_view s);
  void u32(std::uint32_t v);
  void i32(std::int32_t v);
  // v right-aligned in width columns (at most PADDED_WIDTH_MAX).
  void padded(std::uint64_t v, int width);
  void flush();

  // A piece of a line that comes from the file or the user (a name, a path)
  // in text the console writes as it always has: on a terminal it is escaped
  // (escapedForLine), so that it cannot move the cursor, send a terminal
  // command or forge a line; a file or a pipe gets its bytes as they are.
  // name() writes it as text() does; shown() gives it as name() would write it.
  void name(std::string_view s);
  std::string shown(std::string_view s) const;
  // True when name() escapes: on a terminal (and on any Windows console).
  bool escapesNames() const;

  // -quiet: text() drops everything and the cursor stays where it is; only
  // alert() writes.
  void setQuiet(bool quiet) { quiet_ = quiet; }
  bool isQuiet() const { return quiet_; }

  // Treat the output as a terminal or not (tests); by default it is detected.
  // A capturing console that is treated as a terminal keeps the cursor moves
  // as the ANSI codes a POSIX terminal gets.
  void setTerminal(bool terminal) { terminal_ = terminal; }
  bool isTerminal() const { return terminal_; }

  // True when moveCursor() really moves the cursor, so that a counter
  // overwrites itself; otherwise every counter is written after the last.
  bool redrawsInPlace() const;
  // True when a counter drawn in place may be redrawn now: REDRAW_INTERVAL
  // has passed since the last one drawn (redrawn()).
  bool redrawDue() const;
  void redrawn();
  // The clock of redrawDue() (tests); steady_clock by default.
  void setClock(Clock clock) { clock_ = std::move(clock); }

  // Flushes and returns where the cursor stands now.
  CursorPosition cursor();
  // Moves the cursor back to a kept position (no effect when not a terminal).
  void moveCursor(const CursorPosition& to);

  // Writes the text to standard error from here on, as standard output
  // carries a document (-o -, -report -): flushes what is buffered first, and
  // takes the terminal state from standard error. Capture and Silent
  // consoles are not affected.
  void useStandardError();

  // Text kept in Capture mode (empty in the others).
  const std::string& captured() const;
  // Whether a Capture console's text went past its limit: captured() is then
  // empty and what it would have held is lost.
  bool captureOverflowed() const;

  // The input that the stops printed on this console are about (the one
  // model of a run); empty when there is none.
  void setSubject(std::string subject) { subject_ = std::move(subject); }
  const std::string& subject() const { return subject_; }
  // A failure, told on standard error too: when this console writes to a
  // standard output that is not a terminal and is another file than standard
  // error, writes "korvex: PATH: MESSAGE" (PATH the subject, or path;
  // "korvex: MESSAGE" without either) as one escaped line to standard error.
  // Other consoles write nothing: the console text holds the failure already.
  void failure(std::string_view message);
  void failure(std::string_view path, std::string_view message);
  // True when failure() writes to standard error.
  bool tellsFailures() const { return mode_ == Mode::Stdout && !outputIsTerminal_ && !outputIsStandardError_; }

 private:
  Mode mode_;
  bool toStandardError_ = false;
  bool terminal_ = false;
  bool quiet_ = false;
  bool outputIsTerminal_ = false;  // as detected (setTerminal leaves it)
  bool outputIsStandardError_ = false;  // the text goes to standard error, or to the file it goes to
  std::string subject_;
  std::unique_ptr<TextSink> out_;  // to standard output, or the kept text; none when silent
  CappedSink* kept_ = nullptr;     // out_ in Capture mode
  std::uint64_t line_ = 0;
  std::uint32_t column_ = 0;
  Clock clock_;
  bool drawnOnce_ = false;
  std::chrono::steady_clock::time_point lastDrawn_;
  void detectTerminal();
#ifdef _WIN32
  bool windowsConsole_ = false;  // standard output is a console: the cursor calls work
  bool restoreConsoleMode_ = false;  // the console mode to put back at the end
  unsigned long savedConsoleMode_ = 0;
#endif
};

}  // namespace korvex
