// The stops that end a conversion: one exception type with the message and
// the exit status, raised where the failure happens (the reader, a checked
// access of the model or the writer, the memory sink's limit) and caught in
// one place, the driver's guard, which also maps memory that cannot be had
// and anything else thrown.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace korvex {

constexpr std::string_view ERROR_BANNER =
    "\n===============================\n ERROR: \n===============================\n";
constexpr std::string_view ERROR_HINT =
    "\n\tThis was because this model does not match any of the mesh types.\n\tTry using again "
    "adding or removing the -view option.\n\n\tIf all combinations have been tried, then is model "
    "is NOT supported!!\n\n";

constexpr std::string_view END_OF_FILE_MESSAGE = "Program has reached the end of file unexpectantly!\n";
constexpr std::string_view INVALID_NUMBER_MESSAGE = "Invaild number found!\n";
// Memory that cannot be had: no fault of the model, so no hint follows it.
constexpr std::string_view OUT_OF_MEMORY_MESSAGE = "not enough memory to convert it\n";
// Raised by no check: the one that had it could not fail after the index
// count's own check. Kept as the stop of status 1 that the tests name.
constexpr std::string_view OUT_OF_BOUNDS_MESSAGE = "Array out of bounds!\n";

// Exit statuses of the program.
constexpr int EXIT_OK = 0;
constexpr int EXIT_USAGE = 1;  // also an input that cannot be opened
constexpr int EXIT_INVALID_NUMBER = 2;
constexpr int EXIT_END_OF_FILE = 3;
constexpr int EXIT_WRITE_FAILED = 4;
constexpr int EXIT_BATCH_FAILED = 5;
constexpr int EXIT_OUT_OF_MEMORY = 6;

// A fatal stop: the message (with its line end) and the exit status; hint
// says whether the error hint follows the message.
class Stop : public std::exception {
 public:
  Stop(std::string message, int status, bool hint = true)
      : message_(std::move(message)), status_(status), hint_(hint) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  int status() const { return status_; }
  bool hint() const { return hint_; }

 private:
  std::string message_;
  int status_;
  bool hint_;
};

// Throws Stop(message, status) with the hint.
[[noreturn]] inline void stopWithError(std::string_view message, int status) {
  throw Stop(std::string(message), status);
}

// The "Invaild number found!" stop: a count or structure the model cannot hold.
[[noreturn]] inline void stopInvalidNumber() { stopWithError(INVALID_NUMBER_MESSAGE, EXIT_INVALID_NUMBER); }

}  // namespace korvex
