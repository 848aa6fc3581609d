#include "support/terminal.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#ifndef KORVEX_BINARY
#define KORVEX_BINARY "korvex"
#endif

namespace korvex::test {

RunResult runOnTerminal(const std::vector<std::string>& args, const std::string& workingDir) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("posix_openpt");
  const char* name = ptsname(master);
  int terminal = name != nullptr ? open(name, O_RDWR | O_NOCTTY) : -1;
  if (terminal < 0) throw std::runtime_error("open the terminal");
  termios settings;
  if (tcgetattr(terminal, &settings) == 0) {
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(terminal, TCSANOW, &settings);
  }
  std::vector<std::string> command = {std::filesystem::absolute(KORVEX_BINARY).string()};
  command.insert(command.end(), args.begin(), args.end());
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(terminal, 1);
    dup2(null, 2);
    close(master);
    if (terminal > 2) close(terminal);
    if (null > 2) close(null);
    execInChild(command, workingDir);
  }
  close(terminal);
  RunResult r;
  char buf[65536];
  // The terminal's side reads until the program's side is closed (EIO).
  for (;;) {
    ssize_t got = read(master, buf, sizeof buf);
    if (got > 0) {
      r.out.append(buf, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace korvex::test
