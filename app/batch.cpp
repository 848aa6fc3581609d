#include "app/batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "app/contact_sheet.h"
#include "app/convert.h"
#include "app/files.h"
#include "app/guard.h"
#include "app/memory_budget.h"
#include "app/output_plan.h"
#include "app/report.h"
#include "lta/document.h"
#include "ltb/dumps.h"
#include "ltb/input.h"
#include "model/stop.h"
#include "platform/console.h"
#include "platform/files.h"
#include "text/byte_strings.h"
#include "text/sinks.h"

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

// A file's console text beside its dumps, replaced as they are (a link there
// is replaced, never written through), with this system's line ends; a file
// that cannot be written is skipped, as a dump is.
void writeConsoleFile(const std::string& path, const std::string& text) {
  StringSink file(TEXT_FILES_USE_CRLF, TextSink::LINE_CAPACITY);
  file.appendBlock(text);
  std::string reason = writeWholeFile(path, file.text(), AtLink::Replace);
  (void)reason;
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

  // A failure's line is written under -quiet too.
  void finished(const std::string& line, bool failure) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    clearProgress();
    if (failure) {
      console_.alert(line);
    } else {
      console_.text(line);
    }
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
    if (!console_.isTerminal() || console_.isQuiet()) return;
    clearProgress();
    std::string line = "[";
    line.append(std::to_string(done_)).append("/").append(std::to_string(total_)).append("] ");
    appendEscapedForLine(line, current_);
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
        // A folder that the listing names but whose path the system refuses
        // (longer than a path may be) cannot be read: it fails as one.
        std::error_code folderEc;
        if (named || it->is_directory(folderEc)) scan.entries.push_back({relative, systemReason(typeEc)});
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
  return scan;
}

namespace {

// One file of the run: what to read, what its line shows, where it writes.
struct BatchJob {
  std::string path;      // the input to read
  std::string shown;     // the input as its line names it
  bool given = false;    // named on the command line (not found in a folder)
  std::string relative;  // with -out: its path below the folder
  OutputPaths outputs;   // where it writes
  OutputPaths shownOutputs;  // the same as the lines name them
  std::string shownLta;
  std::string failure;  // why it cannot be converted, when it cannot
  int failureStatus = EXIT_USAGE;
};

// The OK or FAILED line of a job (without its line end). Its names and the
// stop's message are escaped, so that a file name cannot end the line or
// forge another.
std::string resultLine(const BatchJob& job, const FileResult& r) {
  if (r.status != EXIT_OK) return "FAILED " + escapedForLine(job.shown) + ": " + escapedForLine(r.message);
  std::string line = "OK    " + escapedForLine(job.shown) + " -> " + escapedForLine(job.shownLta);
  if (!r.layout.empty()) line += " (" + r.layout + ")";
  if (r.incomplete) line += " (incomplete)";
  return line;
}

// The closing lines of the run: the counts, then the failed files once more,
// so that they need not be found among hundreds of OK lines.
std::string summaryText(std::size_t converted, const std::vector<std::string>& failed) {
  std::string text = "Converted: " + std::to_string(converted) + ", Failed: " + std::to_string(failed.size()) + "\n";
  if (failed.empty()) return text;
  text += "Failed:\n";
  for (const std::string& name : failed) {
    appendEscapedForLine(text, name);
    text += "\n";
  }
  return text;
}

// A model of a folder input. A single folder's lines name the files
// relative to it, as do the LTA files beside them; with several inputs each
// line names the path.
BatchJob folderJob(const std::string& folder, const BatchEntry& entry, bool alone, const std::string& outputFolder) {
  BatchJob job;
  job.path = joinPath(folder, entry.relative);
  job.shown = alone ? entry.relative : job.path;
  job.failure = entry.failure;
  job.relative = entry.relative;
  if (outputFolder.empty()) {
    job.outputs = outputsBeside(job.path);
    job.shownOutputs = outputsBeside(job.shown);
  } else {
    job.outputs = job.shownOutputs = outputsBelow(outputFolder, entry.relative);
  }
  job.shownLta = job.shownOutputs.lta;
  return job;
}

// A model given by name: its own line, its LTA file beside it or below -out as its file name.
BatchJob fileJob(const std::string& path, const std::string& outputFolder) {
  BatchJob job;
  job.path = job.shown = path;
  job.given = true;
  job.failure = unreadableReason(path);
  job.relative = fileNamePart(path);
  job.outputs = outputFolder.empty() ? outputsBeside(path) : outputsBelow(outputFolder, job.relative);
  job.shownOutputs = job.outputs;
  job.shownLta = job.outputs.lta;
  return job;
}

// Plans every file of the run before the first is written: a model whose
// file would replace an input or a file of a model before it in order fails,
// as does one below -out whose folder there is a link. Returns why the run
// must not start (the contact sheet or the report would replace a file of
// the run), else an empty string.
std::string planOutputs(std::vector<BatchJob>& jobs, const RunOptions& options, const std::string& outputFolder,
                        const std::string& sheet, const std::string& reportFile, OutputPlan& plan) {
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!jobs[i].path.empty()) plan.addInput(i, jobs[i].path, jobs[i].shown, jobs[i].given);
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    BatchJob& job = jobs[i];
    if (!job.failure.empty()) continue;
    if (!outputFolder.empty() && !linkedFolderOnTheWay(outputFolder, job.relative).empty()) {
      job.failure = (options.info ? job.shownOutputs.picture : job.shownLta) + ": a folder on the way is a symbolic link";
      job.failureStatus = EXIT_WRITE_FAILED;
      continue;
    }
    job.failure = plan.claimModelFiles(i, job.shown, modelFiles(job.outputs, job.shownOutputs, options, options.debug));
    if (!job.failure.empty()) job.failureStatus = EXIT_WRITE_FAILED;
  }
  std::string refused;
  if (options.preview) refused = plan.claimRunFile({sheet, sheet, false}, false);
  if (refused.empty() && !reportFile.empty()) refused = plan.claimRunFile({reportFile, reportFile, true}, true);
  return refused;
}

// -info's blocks in the order of the jobs, whatever order they finish in:
// ready passes the blocks that can be printed now to print, in order.
class InfoBlocks {
 public:
  explicit InfoBlocks(std::size_t count) : blocks_(count), done_(count, false) {}

  template <class Print>
  void ready(std::size_t job, std::string block, Print print) {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_[job] = std::move(block);
    done_[job] = true;
    std::string out;
    for (; next_ < blocks_.size() && done_[next_]; ++next_) {
      out += blocks_[next_];
      std::string().swap(blocks_[next_]);
    }
    print(out);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> blocks_;
  std::vector<char> done_;
  std::size_t next_ = 0;
};

}  // namespace

int runBatch(const std::vector<std::string>& inputs, const RunOptions& given, const std::string& outputFolder,
             Console& console, std::vector<ReportEntry>* report, const std::string& reportFile, bool* refused) {
  RunOptions options = given;
  const bool alone = inputs.size() == 1;
  std::vector<BatchJob> jobs;
  std::string folders;  // the folder inputs, for the message when none holds a model
  for (const std::string& input : inputs) {
    if (!isFolder(input)) {
      jobs.push_back(fileJob(input, outputFolder));
      continue;
    }
    FolderScan scan = scanFolder(input);
    if (!scan.topFolderReason.empty()) {
      if (alone) {
        console.alert("Cannot read folder " + escapedForLine(input) + ": " + scan.topFolderReason + "\n");
        console.flush();
        return EXIT_USAGE;
      }
      BatchJob job;
      job.shown = input;
      job.failure = scan.topFolderReason;
      jobs.push_back(job);
      continue;
    }
    folders += (folders.empty() ? "" : ", ") + input;
    for (const BatchEntry& entry : scan.entries) jobs.push_back(folderJob(input, entry, alone, outputFolder));
  }
  if (jobs.empty()) {
    console.alert("No .ltb file found in " + escapedForLine(folders) + "\n");
    console.flush();
    return EXIT_USAGE;
  }
  // The output root: the -out folder, else the one folder given, else the
  // current folder (several inputs).
  const std::string root = !outputFolder.empty() ? outputFolder : alone ? inputs.front() : std::string(".");
  OutputPlan plan;
  if (std::string refusal = planOutputs(jobs, options, outputFolder, contactSheetPath(root), reportFile, plan);
      !refusal.empty()) {
    printStop(console, Stop(refusal + "\n", EXIT_WRITE_FAILED, false));
    if (refused != nullptr) *refused = true;
    return EXIT_WRITE_FAILED;
  }
  options.dumpFilter = &plan;

  // As many workers as asked for, but no more than the expected peaks of
  // their models fit in the memory the process may use; each job is then
  // admitted when its own peak fits beside those running.
  std::vector<std::uint64_t> peaks(jobs.size(), 0);  // 0: the job converts nothing
  std::uint64_t smallestPeak = UINT64_MAX;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!jobs[i].failure.empty()) continue;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(toPath(jobs[i].path), ec);
    peaks[i] = expectedPeak(ec ? 0 : size, options.preview);
    smallestPeak = std::min(smallestPeak, peaks[i]);
  }
  unsigned asked = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  asked = static_cast<unsigned>(std::min<std::size_t>(asked, jobs.size()));
  if (smallestPeak == UINT64_MAX) smallestPeak = expectedPeak(0, options.preview);
  // One thread per worker: a worker draws its pictures itself, after the LTA file.
  const WorkerPlan workerPlan =
      planWorkers(asked, smallestPeak, 1, memoryRoom(), threadStackBytes(), heapReserveBytes());
  if (workerPlan.heaps > 0) limitHeaps(workerPlan.heaps);
  MemoryBudget budget(workerPlan);

  BatchConsole shared(console, jobs.size());
  std::atomic<std::size_t> next{0};
  // Which jobs failed: each element is written by the one worker that takes its job.
  std::vector<char> failures(jobs.size(), false);
  InfoBlocks blocks(jobs.size());
  // Each job's result, for the report and the contact sheet: written by the
  // worker that takes it.
  std::vector<FileResult> results(report != nullptr || options.preview ? jobs.size() : 0);
  // The jobs that ran out of memory beside others, to be tried again alone.
  std::mutex retryMutex;
  std::vector<std::size_t> retries;
  // Converts job i and prints its line; false, with nothing printed, when it
  // ran out of memory and is not its last try (it is tried again, alone).
  // Each worker owns everything of the file it converts: options, console,
  // model and files. Nothing mutable is shared but the job counter, the
  // failure marks (one per job) and the list of jobs to try again.
  auto runJob = [&](std::size_t i, bool lastTry) {
    const BatchJob& job = jobs[i];
    FileResult r;
    Console own(Console::Mode::Capture);
    if (!job.failure.empty()) {
      r.status = job.failureStatus;
      r.message = job.failure;
      if (options.info) {
        own.alert("File:         " + escapedForLine(job.path) + "\n" + escapedForLine(job.failure) + "\n\n");
      }
    } else {
      std::optional<Stop> escaped = runGuarded([&] { r = convertOne(job.path, options, own, "", job.outputs); });
      if (escaped) {
        r = FileResult();
        r.status = escaped->status();
        r.message = escaped->message();
        if (!r.message.empty() && r.message.back() == '\n') r.message.pop_back();
      }
      if (r.status == EXIT_OUT_OF_MEMORY && !lastTry) return false;
      if (options.debug) writeConsoleFile(job.outputs.dumpBase + "_Console.txt", own.captured());
    }
    if (options.info) {
      // The blocks are the output asked for: written under -quiet too.
      blocks.ready(i, own.captured(), [&](const std::string& text) { shared.finished(text, true); });
    } else {
      // An incomplete model is a warning: shown under -quiet too.
      shared.finished(resultLine(job, r) + "\n", r.status != EXIT_OK || r.incomplete);
    }
    if (r.status != EXIT_OK) failures[i] = true;
    if (!results.empty()) results[i] = std::move(r);
    return true;
  };
  // Nothing thrown leaves a worker: what the conversion's guard does not
  // catch (memory that runs out while its line is made) is a shortage too.
  auto worker = [&]() {
    for (std::size_t i = next++; i < jobs.size(); i = next++) {
      bool done = false;
      try {
        budget.acquire(peaks[i]);
        try {
          shared.started(jobs[i].shown);
          done = runJob(i, false);
        } catch (...) {
        }
        budget.release(peaks[i]);
      } catch (...) {
      }
      if (done) continue;
      try {
        std::lock_guard<std::mutex> lock(retryMutex);
        retries.push_back(i);
      } catch (...) {
        failures[i] = true;  // no room to note it: it fails as it would alone
      }
    }
  };
  // A system that refuses more threads (a process limit), or memory for
  // them, leaves the work to the workers that started; the calling thread
  // is always one of them.
  std::vector<std::thread> threads;
  threads.reserve(workerPlan.workers);
  for (unsigned t = 1; t < workerPlan.workers; ++t) {
    try {
      threads.emplace_back(worker);
    } catch (...) {
      break;
    }
  }
  worker();
  for (std::thread& t : threads) t.join();
  threads.clear();
  // Alone, in the order of the jobs: only what fails now fails.
  std::sort(retries.begin(), retries.end());
  for (std::size_t i : retries) {
    try {
      shared.started(jobs[i].shown);
      runJob(i, true);
    } catch (...) {
      failures[i] = true;
    }
  }
  shared.close();

  std::vector<std::string> failedNames;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (failures[i]) failedNames.push_back(jobs[i].shown);
  }
  const std::size_t bad = failedNames.size();
  int status = bad == 0 ? EXIT_OK : EXIT_BATCH_FAILED;
  if (options.preview || !reportFile.empty()) enterLastStep();
  if (options.preview) {
    std::vector<SheetCard> cards;
    cards.reserve(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) cards.push_back({jobs[i].shown, results[i]});
    std::string reason = writeContactSheet(root, std::move(cards));
    if (reason.empty()) {
      console.text("Contact sheet: " + escapedForLine(contactSheetPath(root)) + "\n");
    } else {
      console.alert("Could not write the contact sheet: " + escapedForLine(contactSheetPath(root)) + ": " + reason +
                    "\n");
      status = EXIT_WRITE_FAILED;
    }
  }
  if (report != nullptr) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      report->push_back({jobs[i].path.empty() ? jobs[i].shown : jobs[i].path, std::move(results[i])});
    }
  }
  console.alert(summaryText(jobs.size() - bad, failedNames));
  console.flush();
  return status;
}

}  // namespace korvex
