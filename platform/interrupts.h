// The run's interrupts: the handlers of SIGINT, SIGTERM and SIGHUP (Windows:
// Ctrl-C, Ctrl-Break, closing the console), the table of the temporary files
// they remove, and the guard of the run's last step, which they leave alone.
#pragma once

#include <cstddef>
#include <string_view>

#ifndef _WIN32
#include <signal.h>
#endif

namespace korvex {

// Keeps a closed pipe on standard output from ending the process.
void ignoreBrokenPipe();

// On SIGINT, SIGTERM and SIGHUP (Windows: Ctrl-C, Ctrl-Break, closing the
// console) removes every temporary file that a TempFile holds and ends the
// process with status 128 + the signal number (Windows: 130, 149 and 129).
// A signal that was ignored when the program started stays ignored.
void removeTempFilesOnInterrupt();

// The interrupts those handlers end the process on, with their statuses, as
// the help lists them: "Ctrl-C 130, SIGTERM 143, SIGHUP 129" (Windows:
// Ctrl-C, Ctrl-Break and closing the console).
std::string_view interruptStatuses();

// announce (async-signal-safe) is called by those handlers when they end the
// process, after the temporary files are gone: the console tells of it.
void announceInterruptWith(void (*announce)());

// Number of temporary files the interrupt handlers would remove now (tests).
std::size_t registeredTempFiles();

// The run's last step begins (the contact sheet and the report are committed,
// the last lines printed): from now on the interrupt handlers leave the
// process alone, so that a run is either interrupted before it wrote them or
// ends as it would have. When an interrupt already came, this never returns
// (its handler is ending the process).
void enterLastStep();

// The interrupt table's side of TempFile (platform/files.cpp).

// A path as the system's removal takes it (UTF-16 on Windows).
#ifdef _WIN32
using TempPathChar = wchar_t;
#else
using TempPathChar = char;
#endif

// Publishes the path of a temporary file about to be created (length
// characters); its entry in the table, or -1 when the table is full or the
// path too long, in which case an interrupt leaves that file behind.
int registerTempPath(const TempPathChar* path, std::size_t length);
// Gives the entry back (nothing for -1).
void unregisterTempPath(int slot);

// Holds the interrupt handlers off while a temporary file is created on this
// thread, so that they never miss a file whose path is published but which
// does not exist yet: the handler waits until every window is closed, and
// none opens once it has started (the thread then waits for the process's
// end). It blocks the signals on its thread, so the handler never runs inside
// a window of its own thread.
class CreationWindow {
 public:
  CreationWindow();
  ~CreationWindow();
  CreationWindow(const CreationWindow&) = delete;
  CreationWindow& operator=(const CreationWindow&) = delete;

 private:
#ifndef _WIN32
  sigset_t saved_;
#endif
};

}  // namespace korvex
