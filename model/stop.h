// The stops that end a conversion: one exception type with the message and
// the exit status, raised where the failure happens (the reader, a checked
// access of the model or the writer, the memory sink's limit) and caught in
// one place, the driver's guard, which also maps memory that cannot be had
// and anything else thrown.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace korvex {

#if defined(__cpp_lib_source_location)
// Where a stop was raised: a file and a line.
using SourcePlace = std::source_location;
#else
// The same where the standard library lacks it (clang 14 over GCC 12's
// library, the fuzz build's): the builtins both compilers have.
class SourcePlace {
 public:
  static constexpr SourcePlace current(const char* file = __builtin_FILE(),
                                       std::uint_least32_t line = __builtin_LINE()) noexcept {
    SourcePlace place;
    place.file_ = file;
    place.line_ = line;
    return place;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }

 private:
  const char* file_ = "";
  std::uint_least32_t line_ = 0;
};
#endif

constexpr std::string_view ERROR_BANNER =
    "\n===============================\n ERROR: \n===============================\n";
constexpr std::string_view ERROR_HINT =
    "\n\tThis was because this model does not match any of the mesh types.\n\tTry using again "
    "adding or removing the -view option.\n\n\tIf all combinations have been tried, then is model "
    "is NOT supported!!\n\n";

// Messages are bare text: the printer ends the line.
constexpr std::string_view END_OF_FILE_MESSAGE = "Program has reached the end of file unexpectantly!";
constexpr std::string_view INVALID_NUMBER_MESSAGE = "Invaild number found!";
// Memory that cannot be had: no fault of the model, so no hint follows it.
constexpr std::string_view OUT_OF_MEMORY_MESSAGE = "not enough memory to convert it";
// A check of korvex's own that failed (what it says follows the colon): no
// fault of the model, so no hint follows it.
constexpr std::string_view KORVEX_FAILED_MESSAGE = "korvex failed: ";
constexpr std::string_view KORVEX_FAILED_END = " (an error of korvex's own, not of the model; please report it)";
// Raised by no check: the one that had it could not fail after the index
// count's own check. Kept as the stop of status 1 that the tests name.
constexpr std::string_view OUT_OF_BOUNDS_MESSAGE = "Array out of bounds!";

// Exit statuses of the program.
constexpr int EXIT_OK = 0;
constexpr int EXIT_USAGE = 1;  // also an input that cannot be opened
constexpr int EXIT_INVALID_NUMBER = 2;
constexpr int EXIT_END_OF_FILE = 3;
constexpr int EXIT_WRITE_FAILED = 4;
constexpr int EXIT_BATCH_FAILED = 5;
constexpr int EXIT_OUT_OF_MEMORY = 6;
constexpr int EXIT_KORVEX_FAILED = 7;  // a check of korvex's own failed: its fault, not the model's

// A fatal stop: the message (one line, without its line end) and the exit
// status, and how it is printed.
class Stop : public std::exception {
 public:
  enum class Shown {
    Hint,    // after the error banner, followed by the hint that the layout may be wrong
    Banner,  // after the error banner alone
    Line,    // as a line of its own (a file that cannot be opened, a file of the run's end)
  };

  // hint: the error hint follows the message (else the banner alone precedes it).
  // raised: where the stop is raised, the caller's line by default.
  Stop(std::string message, int status, bool hint = true,
       SourcePlace raised = SourcePlace::current())
      : message_(std::move(message)), status_(status), shown_(hint ? Shown::Hint : Shown::Banner), raised_(raised) {}
  // recorded: what a result line and the report say of it, when not the message.
  Stop(std::string message, int status, Shown shown, std::string recorded = {},
       SourcePlace raised = SourcePlace::current())
      : message_(std::move(message)), recorded_(std::move(recorded)), status_(status), shown_(shown),
        raised_(raised) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  const std::string& recorded() const { return recorded_.empty() ? message_ : recorded_; }
  int status() const { return status_; }
  bool hint() const { return shown_ == Shown::Hint; }
  bool banner() const { return shown_ != Shown::Line; }
  const SourcePlace& raised() const { return raised_; }
  // "ltb/mesh.cpp:88": where it was raised, the path within the source folder
  // (for maintainers; no text a user sees holds it).
  std::string where() const {
    // The source folder is this header's path without "model/stop.h".
    constexpr std::string_view self = SourcePlace::current().file_name();
    constexpr std::string_view ownPath = "model/stop.h";
    const std::string_view folder = self.substr(0, self.size() >= ownPath.size() ? self.size() - ownPath.size() : 0);
    std::string_view file = raised_.file_name();
    if (file.starts_with(folder)) file.remove_prefix(folder.size());
    return std::string(file) + ":" + std::to_string(raised_.line());
  }

 private:
  std::string message_;
  std::string recorded_;
  int status_;
  Shown shown_;
  SourcePlace raised_;
};

// The files whose failure stops a conversion or a run.
enum class FileStep { Open, ReadFolder, WriteLta, WriteGlb, WriteLtb, WritePicture, WriteContactSheet, WriteReport, WriteConsoleFile };

// The stop of a file that cannot be opened or written, reason being the
// system's text: "Could not open PATH: REASON" (status 1, a line of its own,
// recorded as REASON alone, as a result line names it), "Cannot read folder
// PATH: REASON" (the same for a folder of folder mode), "Could not write the
// LTA file: PATH: REASON", "Could not write the glTF file: ...", "Could not
// write the LTB file: ..." and "Could
// not write the picture: ..." (status 4,
// after the banner), "Could not write the contact sheet: ..." and "Could not
// write the report: ..." (status 4, lines of their own); folder mode's
// console file, which is skipped when it cannot be written.
// Each raised at the caller's line.
inline Stop fileStop(FileStep step, const std::string& path, const std::string& reason,
                     SourcePlace raised = SourcePlace::current()) {
  const auto line = [&](const char* what, int status, Stop::Shown shown, const std::string& recorded = {}) {
    return Stop(what + path + ": " + reason, status, shown, recorded, raised);
  };
  switch (step) {
    case FileStep::Open: return line("Could not open ", EXIT_USAGE, Stop::Shown::Line, reason);
    case FileStep::ReadFolder: return line("Cannot read folder ", EXIT_USAGE, Stop::Shown::Line, reason);
    case FileStep::WriteLta: return line("Could not write the LTA file: ", EXIT_WRITE_FAILED, Stop::Shown::Banner);
    case FileStep::WriteGlb: return line("Could not write the glTF file: ", EXIT_WRITE_FAILED, Stop::Shown::Banner);
    case FileStep::WriteLtb: return line("Could not write the LTB file: ", EXIT_WRITE_FAILED, Stop::Shown::Banner);
    case FileStep::WritePicture: return line("Could not write the picture: ", EXIT_WRITE_FAILED, Stop::Shown::Banner);
    case FileStep::WriteContactSheet:
      return line("Could not write the contact sheet: ", EXIT_WRITE_FAILED, Stop::Shown::Line);
    case FileStep::WriteReport: return line("Could not write the report: ", EXIT_WRITE_FAILED, Stop::Shown::Line);
    case FileStep::WriteConsoleFile: break;
  }
  return line("Could not write the console file: ", EXIT_WRITE_FAILED, Stop::Shown::Line);
}

// Throws Stop(message, status) with the hint, raised at the caller's line.
[[noreturn]] inline void stopWithError(std::string_view message, int status,
                                       SourcePlace raised = SourcePlace::current()) {
  throw Stop(std::string(message), status, true, raised);
}

// The "Invaild number found!" stop: a count or structure the model cannot
// hold, raised at the caller's line.
[[noreturn]] inline void stopInvalidNumber(SourcePlace raised = SourcePlace::current()) {
  stopWithError(INVALID_NUMBER_MESSAGE, EXIT_INVALID_NUMBER, raised);
}

}  // namespace korvex
