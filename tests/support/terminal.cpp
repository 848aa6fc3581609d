/*
 * Runs the Linux build with a pseudo-terminal as its standard output, or as its standard error
 * when the output goes to a file, and collects what arrives on the master side. The constructor
 * opens the terminal and starts the program, readUntil gathers text in output_, and wait reads to
 * the end before it reaps the child.
 */
#include "support/terminal.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#ifndef KORVEX_BINARY
#define KORVEX_BINARY "korvex"
#endif

namespace korvex::test {

StartedOnTerminal::StartedOnTerminal(const std::vector<std::string>& args, const std::string& workingDir,
                                     const std::string& outputFile) {
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test itself.
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("posix_openpt");
  const char* name = ptsname(master_);
  int terminal = name != nullptr ? open(name, O_RDWR | O_NOCTTY) : -1;
  if (terminal < 0) throw std::runtime_error("open the terminal");
  termios settings;
  if (tcgetattr(terminal, &settings) == 0) {
    // Without OPOST the terminal does not turn "\n" into "\r\n", so the test reads the bytes as
    // the program wrote them.
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(terminal, TCSANOW, &settings);
  }
  std::vector<std::string> command = {std::filesystem::absolute(KORVEX_BINARY).string()};
  command.insert(command.end(), args.begin(), args.end());
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    if (outputFile.empty()) {
      dup2(terminal, 1);
      dup2(null, 2);
    } else {
      int file = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0) _exit(126);
      dup2(file, 1);
      dup2(terminal, 2);
      if (file > 2) close(file);
    }
    close(master_);
    if (terminal > 2) close(terminal);
    if (null > 2) close(null);
    // A test run in the background of a shell inherits an ignored SIGINT.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
    execInChild(command, workingDir);
  }
  // As long as the parent held the terminal open, reading the master would not end with the
  // program.
  close(terminal);
}

StartedOnTerminal::~StartedOnTerminal() {
  // wait() sets pid_ to -1, so a child already reaped is not signalled.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) close(master_);
}

std::string StartedOnTerminal::readUntil(const std::string& marker) {
  char buf[65536];
  // The terminal's side reads until the program's side is closed (EIO).
  while (output_.find(marker) == std::string::npos) {
    ssize_t got = read(master_, buf, sizeof buf);
    if (got > 0) {
      output_.append(buf, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  return output_;
}

// To be called only before wait(), as kill takes a pid of -1 to mean every process it may signal.
void StartedOnTerminal::signal(int number) { kill(pid_, number); }

RunResult StartedOnTerminal::wait() {
  RunResult r;
  // No marker holds a NUL byte: reads to the end.
  r.out = readUntil(std::string(1, '\0'));
  int status = 0;
  // Follows the reading, since a program blocked on a full terminal could not end.
  waitpid(pid_, &status, 0);
  pid_ = -1;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

RunResult runOnTerminal(const std::vector<std::string>& args, const std::string& workingDir) {
  StartedOnTerminal program(args, workingDir);
  return program.wait();
}

}  // namespace korvex::test
