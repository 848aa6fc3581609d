#include "platform/interrupts.h"

#include <atomic>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>
#endif

namespace korvex {

// The interrupt table: one entry per temporary file that exists now. The
// handlers run at any moment on any thread, so they read only fixed arrays and
// lock-free atomics, and the states make sure no path is read while it is
// written: a writer claims a free entry, writes the path, then publishes it;
// a handler takes a published entry for itself before it removes the file, and
// an entry that a handler took is never given out again (the process is ending).
namespace {

// Two entries per worker (-jobs is at most 1024: a LOD's dump and its weight
// dump are open together) and some to spare.
constexpr std::size_t TEMP_SLOTS = 2100;
// Longer paths cannot be opened on POSIX; on Windows such a file is only not
// removed on an interrupt.
constexpr std::size_t TEMP_PATH_CAPACITY = 4096;

enum SlotState : int { SLOT_FREE, SLOT_WRITING, SLOT_PUBLISHED, SLOT_REMOVING };

static_assert(std::atomic<int>::is_always_lock_free, "the interrupt handlers need lock-free atomics");
std::atomic<int> slotStates[TEMP_SLOTS];
TempPathChar slotPaths[TEMP_SLOTS][TEMP_PATH_CAPACITY];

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

// RUN_GOING until an interrupt (RUN_INTERRUPTED) or the run's last step
// (RUN_LAST_STEP), whichever comes first: the two exclude each other.
enum RunState : int { RUN_GOING, RUN_INTERRUPTED, RUN_LAST_STEP };
std::atomic<int> runState{RUN_GOING};
// The creation windows open now (see CreationWindow).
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

int registerTempPath(const TempPathChar* path, std::size_t length) {
  if (length >= TEMP_PATH_CAPACITY) return -1;
  for (std::size_t i = 0; i < TEMP_SLOTS; ++i) {
    int expected = SLOT_FREE;
    if (!slotStates[i].compare_exchange_strong(expected, SLOT_WRITING, std::memory_order_acquire)) continue;
    std::memcpy(slotPaths[i], path, length * sizeof(TempPathChar));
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

std::size_t registeredTempFiles() {
  std::size_t n = 0;
  for (const std::atomic<int>& state : slotStates) n += state.load() == SLOT_PUBLISHED;
  return n;
}

CreationWindow::CreationWindow() {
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

CreationWindow::~CreationWindow() {
  creatingNow.fetch_sub(1);
#ifndef _WIN32
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
#endif
}

void enterLastStep() {
  int expected = RUN_GOING;
  if (!runState.compare_exchange_strong(expected, RUN_LAST_STEP) && expected == RUN_INTERRUPTED) waitForTheEnd();
}

void ignoreBrokenPipe() {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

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

}  // namespace korvex
