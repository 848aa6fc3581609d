#include "app/batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/convert.h"
#include "app/files.h"
#include "lta/document.h"
#include "ltb/input.h"
#include "platform/console.h"
#include "platform/files.h"

namespace korvex {

namespace fs = std::filesystem;

bool isFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(toPath(path), ec);
}

namespace {

bool hasLtbExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return ext == ".ltb";
}

std::string joinPath(const std::string& folder, const std::string& relative) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + relative;
  return folder + "/" + relative;
}

// Empty when the file opens for reading, else the system's reason.
std::string unreadableReason(const std::string& path) {
  errno = 0;
  std::FILE* f = openFile(path, "rb");
  if (f != nullptr) {
    std::fclose(f);
    return std::string();
  }
  return systemReason(errno != 0 ? errno : EACCES);
}

void writeConsoleFile(const std::string& path, const std::string& text) {
  std::FILE* f = openFile(path, "w");
  if (f == nullptr) return;
  std::size_t n = std::fwrite(text.data(), 1, text.size(), f);
  (void)n;
  std::fclose(f);
}

// Result lines and the progress line share the console; one thread at a time.
class BatchConsole {
 public:
  BatchConsole(Console& console, std::size_t total) : console_(console), total_(total) {}

  void started(const std::string& relative) {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = relative;
    drawProgress();
  }

  void finished(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    clearProgress();
    console_.text(line);
    drawProgress();
    console_.flush();
  }

  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    clearProgress();
  }

 private:
  void clearProgress() {
    if (!console_.isTerminal() || !shown_) return;
    console_.text("\r\x1b[K");
    shown_ = false;
  }
  void drawProgress() {
    if (!console_.isTerminal()) return;
    clearProgress();
    std::string line = "[";
    line.append(std::to_string(done_)).append("/").append(std::to_string(total_)).append("] ").append(current_);
    console_.text(line);
    console_.flush();
    shown_ = true;
  }

  Console& console_;
  std::mutex mutex_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::string current_;
  bool shown_ = false;
};

}  // namespace

FolderScan scanFolder(const std::string& folder) {
  FolderScan scan;
  fs::path root = toPath(folder);
  // Folders still to list, relative to root; the top folder is the empty path.
  std::vector<fs::path> pending{fs::path()};
  while (!pending.empty()) {
    fs::path relativeDir = pending.back();
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(relativeDir.empty() ? root : root / relativeDir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      fs::path relativePath = relativeDir / it->path().filename();
      std::string relative = genericPathText(relativePath);
      bool named = hasLtbExtension(relative);
      std::error_code typeEc;
      fs::file_status own = it->symlink_status(typeEc);
      if (typeEc) {
        if (named) scan.entries.push_back({relative, systemReason(typeEc)});
        continue;
      }
      if (fs::is_directory(own)) {
        pending.push_back(relativePath);
        continue;
      }
      if (!named) continue;
      if (fs::is_symlink(own)) {
        // A link to a model is converted; one that leads nowhere or in a loop fails.
        fs::file_status target = it->status(typeEc);
        if (!typeEc && target.type() == fs::file_type::not_found) {
          typeEc = std::make_error_code(std::errc::no_such_file_or_directory);
        }
        if (typeEc) {
          scan.entries.push_back({relative, systemReason(typeEc)});
          continue;
        }
        own = target;
      }
      if (fs::is_regular_file(own)) scan.entries.push_back({relative, unreadableReason(joinPath(folder, relative))});
    }
    if (!ec) continue;
    if (relativeDir.empty()) {
      scan.topFolderReason = systemReason(ec);
      scan.entries.clear();
      return scan;
    }
    scan.entries.push_back({genericPathText(relativeDir), systemReason(ec)});
  }
  std::sort(scan.entries.begin(), scan.entries.end(),
            [](const BatchEntry& a, const BatchEntry& b) { return a.relative < b.relative; });

  // Two models whose LTA files would be one file: the first in order writes it.
  std::map<std::string, const BatchEntry*> writers;
  for (BatchEntry& e : scan.entries) {
    if (!e.failure.empty()) continue;
    auto [at, isNew] = writers.emplace(fileNameKey(outputPathFor(e.relative)), &e);
    if (!isNew) e.failure = at->second->relative + " already writes " + outputPathFor(at->second->relative);
  }
  return scan;
}

int runBatch(const std::string& folder, const Options& options, Console& console) {
  FolderScan scan = scanFolder(folder);
  if (!scan.topFolderReason.empty()) {
    console.text("Cannot read folder " + folder + ": " + scan.topFolderReason + "\n");
    console.flush();
    return EXIT_USAGE;
  }
  const std::vector<BatchEntry>& entries = scan.entries;
  if (entries.empty()) {
    console.text("No .ltb file found in " + folder + "\n");
    console.flush();
    return EXIT_USAGE;
  }
  unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, entries.size()));

  BatchConsole shared(console, entries.size());
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failed{0};
  // Which entries failed: each element is written by the one worker that takes its entry.
  std::vector<char> failures(entries.size(), false);
  // Each worker owns everything of the file it converts: options, console,
  // model and files. Nothing mutable is shared but the two counters and the
  // failure marks, one per entry.
  auto worker = [&]() {
    for (std::size_t i = next++; i < entries.size(); i = next++) {
      const BatchEntry& entry = entries[i];
      const std::string& relative = entry.relative;
      shared.started(relative);
      if (!entry.failure.empty()) {
        ++failed;
        failures[i] = true;
        shared.finished("FAILED " + relative + ": " + entry.failure + "\n");
        continue;
      }
      std::string path = joinPath(folder, relative);
      Console own(Console::Mode::Capture);
      FileResult r = convertOne(path, options, own, "");
      if (options.debug) writeConsoleFile(path + "_Console.txt", own.captured());
      std::string line;
      if (r.status == EXIT_OK) {
        line = "OK    " + relative + " -> " + outputPathFor(relative);
        if (!r.layout.empty()) line += " (" + r.layout + ")";
        if (r.incomplete) line += " (incomplete)";
      } else {
        ++failed;
        line = "FAILED " + relative + ": " + r.message;
        failures[i] = true;
      }
      shared.finished(line + "\n");
    }
  };
  // A system that refuses more threads (a process limit) leaves the work to
  // the workers that started; the calling thread is always one of them.
  std::vector<std::thread> threads;
  threads.reserve(jobs);
  for (unsigned t = 1; t < jobs; ++t) {
    try {
      threads.emplace_back(worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  worker();
  for (std::thread& t : threads) t.join();
  shared.close();

  std::size_t bad = failed.load();
  console.text("Converted: " + std::to_string(entries.size() - bad) + ", Failed: " + std::to_string(bad) + "\n");
  // The failed files once more, so that they need not be found among the OK lines.
  if (bad != 0) {
    console.text("Failed:\n");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (failures[i]) console.text(entries[i].relative + "\n");
    }
  }
  console.flush();
  return bad == 0 ? EXIT_OK : EXIT_BATCH_FAILED;
}

}  // namespace korvex
