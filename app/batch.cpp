#include "app/batch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/convert.h"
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

std::vector<std::string> findModels(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  fs::path root = toPath(folder);
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    std::string relative = genericPathText(it->path().lexically_relative(root));
    if (hasLtbExtension(relative)) found.push_back(relative);
  }
  std::sort(found.begin(), found.end());
  return found;
}

int runBatch(const std::string& folder, const Options& options, Console& console) {
  std::vector<std::string> models = findModels(folder);
  if (models.empty()) {
    console.text("No .ltb file found in " + folder + "\n");
    console.flush();
    return EXIT_USAGE;
  }
  unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, models.size()));

  BatchConsole shared(console, models.size());
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failed{0};
  // Each worker owns everything of the file it converts: options, console,
  // model and files. Nothing mutable is shared but the two counters.
  auto worker = [&]() {
    for (std::size_t i = next++; i < models.size(); i = next++) {
      const std::string& relative = models[i];
      std::string path = joinPath(folder, relative);
      shared.started(relative);
      Console own(Console::Mode::Capture);
      FileResult r = convertOne(path, options, own, "");
      if (options.debug) writeConsoleFile(path + "_Console.txt", own.captured());
      std::string line;
      if (r.status == EXIT_OK) {
        line = "OK    " + relative + " -> " + outputPathFor(relative);
        if (!r.layout.empty()) line += " (" + r.layout + ")";
      } else {
        ++failed;
        line = "FAILED " + relative + ": " + r.message;
      }
      shared.finished(line + "\n");
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(worker);
  worker();
  for (std::thread& t : threads) t.join();
  shared.close();

  std::size_t bad = failed.load();
  console.text("Converted: " + std::to_string(models.size() - bad) + ", Failed: " + std::to_string(bad) + "\n");
  console.flush();
  return bad == 0 ? EXIT_OK : EXIT_BATCH_FAILED;
}

}  // namespace korvex
