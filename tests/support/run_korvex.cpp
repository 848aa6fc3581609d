/*
 * Starts the program as a child process, feeds and drains its pipes, and hands back exit status
 * and output for tests to compare. Runs that go straight to the end pass through runCommand, which
 * forks, polls the pipes and reaps the child. StartedBinary splits the same work into steps the
 * test controls, keeping the pid, the pipe end and the output read so far between calls.
 * programCommand chooses the Linux build or Wine from the environment, and fromPlatformText takes
 * the carriage returns out again, so that one expected text serves both modes.
 */
#include "support/run_korvex.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#ifndef KORVEX_BINARY
#define KORVEX_BINARY "korvex"
#endif

namespace korvex::test {

namespace {

// A variable set to the empty string counts as unset, so "KORVEX_TEST_WINE=" leaves Wine mode off.
const char* nonEmptyEnv(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

}  // namespace

void execInChild(std::vector<std::string>& command, const std::string& workingDir) {
  // _exit rather than exit: the child holds copies of the test's stdio buffers and exit handlers,
  // which must not be flushed or run a second time.
  if (!workingDir.empty() && chdir(workingDir.c_str()) != 0) _exit(126);
  // The pointers lead into the strings of command, which must not change before execv. execv needs
  // the closing null and does not search PATH, so command[0] has to be a path.
  std::vector<char*> argv;
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

bool underWine() { return nonEmptyEnv("KORVEX_TEST_WINE") != nullptr; }

std::string shownPath(std::string path) {
  if (underWine()) std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::vector<std::string> programCommand() {
  if (const char* wine = nonEmptyEnv("KORVEX_TEST_WINE")) {
    const char* exe = nonEmptyEnv("KORVEX_TEST_EXE");
    if (exe == nullptr) throw std::runtime_error("KORVEX_TEST_WINE is set but KORVEX_TEST_EXE is not");
    // Made absolute because the child may enter another working folder before execv, where a
    // relative path would no longer lead to the program.
    return {wine, std::filesystem::absolute(exe).string()};
  }
  return {std::filesystem::absolute(KORVEX_BINARY).string()};
}

std::string fromPlatformText(const std::string& text, const std::string& what) {
  if (!underWine()) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a carriage return only in front of a line feed: "a\r\nb" becomes "a\nb", while a lone
    // "\r" stays in the text.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      // Quotes at most the 40 bytes before the bad line end: for i = 100 these are bytes 60 to 99.
      std::size_t from = i < 40 ? 0 : i - 40;
      throw std::runtime_error(what + ": line end without carriage return at byte " + std::to_string(i) +
                               ", after \"" + text.substr(from, i - from) + "\"");
    }
    out += text[i];
  }
  return out;
}

namespace {

RunResult runCommand(std::vector<std::string> command, const std::vector<std::string>& args,
                     const std::string& stdinText, const std::string& workingDir,
                     const std::vector<int>& closedDescriptors = {}, int childUmask = -1) {
  // A program that ends without reading its input (korvex --help) closes the
  // pipe under a write of ours: that write must fail, not kill the test.
  static const bool pipeSignalIgnored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)pipeSignalIgnored;
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  command.insert(command.end(), args.begin(), args.end());
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(in[1]);
    close(out[0]);
    close(err[0]);
    for (int fd : {in[0], out[1], err[1]}) {
      if (fd > 2) close(fd);
    }
    // Comes after the dup2 calls, so a descriptor named here is really closed when the program
    // starts.
    for (int fd : closedDescriptors) close(fd);
    ::signal(SIGPIPE, SIG_DFL);  // the program starts as from a shell
    if (childUmask >= 0) umask(static_cast<mode_t>(childUmask));
    execInChild(command, workingDir);
  }
  // The parent gives up its copies of the child's ends. While it held a write end of out or err
  // itself, reading that pipe would never report its end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  RunResult r;
  std::size_t sent = 0;
  if (stdinText.empty()) {
    // With nothing to send, the child sees the end of its input at once. From here on, -1 marks
    // the write end as closed.
    close(in[1]);
    in[1] = -1;
  } else {
    // A blocking write of a long text could wait for a child that is itself waiting for its output
    // to be read; without blocking, the loop can serve both directions.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
  }
  bool outOpen = true, errOpen = true;
  // The loop ends at the end of both pipes, or once the program has exited and
  // nothing more is waiting in them: processes that Wine starts beside the
  // program inherit the pipes and may keep them open long after.
  bool exited = false;
  int status = 0;
  char buf[65536];
  while (outOpen || errOpen) {
    // Once the program has exited, the rest of the input is of no use, and an open write end could
    // keep poll reporting it as ready and so keep the loop going.
    if (exited && in[1] >= 0) {
      close(in[1]);
      in[1] = -1;
    }
    pollfd fds[3];
    // Only open descriptors are listed, so a position in fds does not tell which stream it is; the
    // code below compares descriptors instead.
    int n = 0;
    if (outOpen) fds[n++] = {out[0], POLLIN, 0};
    if (errOpen) fds[n++] = {err[0], POLLIN, 0};
    if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
    // Waits up to 100 ms while the program runs; after its exit, it only picks up what is already
    // there.
    int ready = poll(fds, static_cast<nfds_t>(n), exited ? 0 : 100);
    if (ready < 0 && errno != EINTR) break;
    // The exit is looked for only when nothing is ready, and one more round of poll follows it, so
    // output written just before the end is still read.
    if (ready <= 0) {
      if (exited) break;
      exited = waitpid(pid, &status, WNOHANG) == pid;
      continue;
    }
    for (int i = 0; i < n; ++i) {
      // Tests for any event, not just POLLIN: a pipe whose writers are gone may report only
      // POLLHUP, and the read below then returns 0 and marks the stream as ended.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in[1]) {
        // A write may take only part of the text: with 100000 bytes to send and room for 65536,
        // sent becomes 65536 and a later round offers the other 34464. A failed write gives up the
        // rest.
        ssize_t w = write(in[1], stdinText.data() + sent, stdinText.size() - sent);
        if (w > 0) sent += static_cast<std::size_t>(w);
        if (w < 0 || sent == stdinText.size()) {
          close(in[1]);
          in[1] = -1;
        }
        continue;
      }
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got <= 0) {
        if (fds[i].fd == out[0]) outOpen = false;
        else errOpen = false;
        continue;
      }
      (fds[i].fd == out[0] ? r.out : r.err).append(buf, static_cast<std::size_t>(got));
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  close(err[0]);
  // The child can be reaped only once, so this waits only when the loop ended before it saw the
  // exit.
  if (!exited) waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace

RunResult runBinary(const std::vector<std::string>& args, const std::string& stdinText,
                    const std::string& workingDir) {
  return runBinaryWith(args, RunSetup{stdinText, workingDir, {}, -1});
}

RunResult runBinaryWith(const std::vector<std::string>& args, const RunSetup& setup) {
  auto run = [&] {
    return runCommand(programCommand(), args, setup.stdinText, setup.workingDir, setup.closedDescriptors,
                      setup.umask);
  };
  RunResult r = run();
  // korvex prints its banner before anything else, so a run that exits with a
  // failure and not a byte on either stream never reached korvex.exe: Wine
  // failed to start it (its own errors are silenced by WINEDEBUG=-all). Under
  // load that happens about once in a thousand starts; start it again.
  for (int attempt = 1; underWine() && attempt < 4 && r.status != 0 && r.out.empty() && r.err.empty(); ++attempt) {
    std::fprintf(stderr, "Wine did not start korvex.exe (exit status %d, no output); starting it again\n", r.status);
    // The pauses are 0.2, 0.4 and 0.6 seconds, before the second, third and fourth start; there is
    // no fifth.
    usleep(static_cast<useconds_t>(200000 * attempt));  // a moment for whatever held Wine up
    r = run();
  }
  // Only standard output is converted; standard error stays as the program wrote it.
  r.out = fromPlatformText(r.out, "standard output");
  return r;
}

RunResult runLinuxBinary(const std::vector<std::string>& args, const std::string& stdinText,
                         const std::string& workingDir) {
  return runCommand({std::filesystem::absolute(KORVEX_BINARY).string()}, args, stdinText, workingDir);
}

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/korvex-test-XXXXXX";
  // mkdtemp writes the name it chose over the X's in base, so base is the real path afterwards.
  if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = base;
}

TempDir::~TempDir() {
  // With an error_code, remove_all reports a failure there instead of throwing out of the
  // destructor; what cannot be removed is left behind.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

bool isOutputRecord(const std::filesystem::path& path) {
  return path.filename() == ".korvex-record" || path.filename() == ".korvex-record.lock";
}

std::vector<std::string> TempDir::list() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) {
    if (!isOutputRecord(e.path())) names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Catches a failed open too, since writing to a stream without a file leaves it in a failed
  // state.
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, without an exception.
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string readTextFile(const std::string& path) { return fromPlatformText(readFile(path), path); }

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

StartedBinary::StartedBinary(const std::vector<std::string>& args, std::size_t pipeBytes,
                             const std::vector<int>& ignoredSignals, const std::string& errorFile) {
  std::vector<std::string> command = programCommand();
  command.insert(command.end(), args.begin(), args.end());
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
#ifdef F_SETPIPE_SZ
  // The kernel may make the pipe larger than asked, as it rounds the size up to whole pages.
  if (pipeBytes != 0) fcntl(out[1], F_SETPIPE_SZ, static_cast<int>(pipeBytes));
#else
  (void)pipeBytes;
#endif
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(out[1], 1);
    int err = errorFile.empty() ? null : open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    // Without errorFile, err is null itself, which the loop below closes.
    if (err > 2 && err != null) close(err);
    for (int fd : {null, out[0], out[1]}) {
      if (fd > 2) close(fd);
    }
    // A test run in the background of a shell inherits an ignored SIGINT.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(s, SIG_DFL);
    // Must follow the reset to the defaults. An ignored signal stays ignored across execv, so the
    // program starts with it that way.
    for (int s : ignoredSignals) ::signal(s, SIG_IGN);
    execInChild(command, "");
  }
  close(out[1]);
  out_ = out[0];
}

StartedBinary::~StartedBinary() {
  // Kills only a child not yet reaped: running() sets status_ and wait() sets pid_ to -1 when they
  // reap it, and after that the number could belong to another process.
  if (pid_ > 0 && status_ == -1) {
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
  if (out_ >= 0) close(out_);
}

std::string StartedBinary::readUntil(const std::string& marker) {
  // Searches all output so far, so a marker split between two reads is found, and one that has
  // already arrived returns without reading.
  while (output_.find(marker) == std::string::npos) {
    char buf[4096];
    ssize_t got = read(out_, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output_.append(buf, static_cast<std::size_t>(got));
  }
  return output_;
}

// To be called only before the child is reaped; after wait() pid_ is -1, which kill takes to mean
// every process it may signal.
void StartedBinary::signal(int number) { kill(pid_, number); }

bool StartedBinary::running() {
  if (status_ != -1) return false;
  int status = 0;
  // Gives 0 while the program runs. At its end this call reaps it, so the status is kept for
  // wait(), which cannot ask for it again.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  status_ = status;
  return false;
}

RunResult StartedBinary::wait() {
  char buf[65536];
  // Reads to the end before waiting: a program blocked on a full pipe could not finish otherwise.
  for (ssize_t got; (got = read(out_, buf, sizeof buf)) != 0;) {
    if (got < 0 && errno != EINTR) break;
    if (got > 0) output_.append(buf, static_cast<std::size_t>(got));
  }
  int status = status_;
  if (status_ == -1) waitpid(pid_, &status, 0);
  pid_ = -1;
  RunResult r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = output_;
  return r;
}

RunResult runBinaryAfter(const std::vector<std::string>& prefix, const std::vector<std::string>& args) {
  std::vector<std::string> command = prefix;
  std::vector<std::string> program = programCommand();
  // The order is prefix, program, args: execv starts prefix[0], which receives the korvex command
  // as arguments. A failed start under Wine is not repeated here.
  command.insert(command.end(), program.begin(), program.end());
  RunResult r = runCommand(command, args, "", "");
  r.out = fromPlatformText(r.out, "standard output");
  return r;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // A final line feed adds no empty line: "a\nb\n" gives "a" and "b", and empty text gives no
  // lines.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> resultLines(const RunResult& r) {
  std::vector<std::string> got = lines(r.out);
  auto summary = std::find_if(got.begin(), got.end(), [](const std::string& l) { return l.starts_with("Converted: "); });
  if (got.empty() || summary == got.end()) return {};
  // Skips the first line as the banner: "banner", "b", "a", "Converted: 2" gives "a", "b".
  std::vector<std::string> results(got.begin() + 1, summary);
  std::sort(results.begin(), results.end());
  return results;
}

}  // namespace korvex::test
