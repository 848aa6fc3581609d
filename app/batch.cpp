#include "app/batch.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/contact_sheet.h"
#include "app/guard.h"
#include "app/convert_model.h"
#include "app/info.h"
#include "app/input_file.h"
#include "app/memory_budget.h"
#include "app/output_files.h"
#include "app/output_paths.h"
#include "app/output_plan.h"
#include "app/pack_model.h"
#include "app/output_record.h"
#include "model/stop.h"
#include "platform/console.h"
#include "platform/files.h"
#include "text/byte_strings.h"
#include "text/number_format.h"
#include "text/sinks.h"

namespace korvex {

namespace fs = std::filesystem;

bool isFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(toPath(path), ec);
}

namespace {

bool isRegularFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(toPath(path), ec);
}

// Empty when the file opens for reading, else what the stop of opening it
// records (the system's reason).
std::string openFailure(const std::string& path) {
  std::optional<Stop> stop = runGuarded([&] { InputFile file(path); });
  return stop ? stop->recorded() : std::string();
}

// warnings (lines) also on standard error, each after "korvex: ", when the
// console tells failures there (no terminal, and not the file of standard
// error): where a log goes, the user still sees them.
void warnOnStandardError(const Console& console, const std::string& warnings) {
  if (warnings.empty() || !console.tellsFailures()) return;
  std::string text;
  for (std::size_t at = 0; at < warnings.size();) {
    std::size_t end = warnings.find('\n', at);
    end = end == std::string::npos ? warnings.size() : end + 1;
    text.append("korvex: ").append(warnings, at, end - at);
    at = end;
  }
  writeStandardError(text);
}

// Result lines and the progress line share the console; one thread at a time.
// The progress line names a model that is converting: the latest started of
// those whose line has not been written (one per thread).
class BatchConsole {
 public:
  BatchConsole(Console& console, std::size_t total) : console_(console), total_(total) {}

  void started(const std::string& relative) {
    std::lock_guard<std::mutex> lock(mutex_);
    forgetThisThread();
    running_.push_back({std::this_thread::get_id(), relative});
    drawProgress();
  }

  // A failure's line is written under -quiet too, as are the warnings that
  // follow it (also on standard error when the console is no terminal).
  void finished(const std::string& line, bool failure, const std::string& warnings = std::string()) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    forgetThisThread();
    clearProgress();
    if (failure) {
      console_.alert(line);
    } else {
      console_.text(line);
    }
    if (!warnings.empty()) {
      console_.alert(warnings);
      warnOnStandardError(console_, warnings);
    }
    drawProgress();
    console_.flush();
  }

  // The model of this thread is put aside without a line (tried again later).
  void setAside() {
    std::lock_guard<std::mutex> lock(mutex_);
    forgetThisThread();
  }

  // A model that failed, told on standard error as well.
  void failed(const std::string& shown, const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    console_.failure(shown, message);
  }

  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    clearProgress();
  }

 private:
  void forgetThisThread() {
    const std::thread::id self = std::this_thread::get_id();
    std::erase_if(running_, [&](const Running& r) { return r.thread == self; });
  }
  void clearProgress() {
    if (!console_.isTerminal() || !shown_) return;
    console_.text("\r\x1b[K");
    shown_ = false;
  }
  void drawProgress() {
    if (!console_.isTerminal() || console_.isQuiet()) return;
    clearProgress();
    std::string line = "[";
    line.append(decimalText(done_)).append("/").append(decimalText(total_)).append("]");
    if (!running_.empty()) {
      line.append(" ");
      appendEscapedForLine(line, running_.back().shown);
    }
    console_.text(line);
    console_.flush();
    shown_ = true;
  }

  struct Running {
    std::thread::id thread;
    std::string shown;
  };
  Console& console_;
  std::mutex mutex_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::vector<Running> running_;  // in the order they started
  bool shown_ = false;
};

}  // namespace

FolderScan scanFolder(const std::string& folder, std::string_view ending) {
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
      bool named = endsWithAnyCase(relative, ending);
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
      if (fs::is_regular_file(own)) scan.entries.push_back({relative, openFailure(joinPath(folder, relative))});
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
  // Sorted with "/" so that every system takes the models in one order; shown
  // and joined with the system's own separator.
  for (BatchEntry& entry : scan.entries) entry.relative = withNativeSeparators(std::move(entry.relative));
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
  std::optional<std::filesystem::file_time_type> modelTime;  // the input's, when known
  std::vector<PlannedFile> files;    // what it writes, as planned
  std::string skipped;               // with -update: why it is not converted (empty: it is)
  std::optional<RecordEntry> recorded;  // with -update: the record's entry of its first file
};

// Why a file failed, as its FAILED line says it: the stop's message, and
// when no layout fits, that every layout was tried.
std::string failureReason(const FileResult& r) {
  return r.noLayoutFits ? r.message + " (every layout was tried)" : r.message;
}

// The kept files of a job as its lines name files: a planned file by its
// shown name, the file kept beside it; any other (a dump named after a mesh)
// by its path.
std::vector<KeptFile> shownKept(const BatchJob& job, std::vector<KeptFile> kept) {
  for (KeptFile& k : kept) {
    for (const PlannedFile& f : job.files) {
      if (f.path != k.output) continue;
      k.kept = f.shown.substr(0, f.shown.size() - fileNamePart(f.shown).size()) + fileNamePart(k.kept);
      k.output = f.shown;
      break;
    }
  }
  return kept;
}

// The OK or FAILED line of a job (without its line end). Its names and the
// stop's message are escaped, so that a file name cannot end the line or
// forge another.
std::string resultLine(const BatchJob& job, const FileResult& r) {
  if (!job.skipped.empty()) return "SKIPPED " + escapedForLine(job.shown) + ": " + job.skipped;
  if (r.status != EXIT_OK) return "FAILED " + escapedForLine(job.shown) + ": " + escapedForLine(failureReason(r));
  std::string line = "OK    " + escapedForLine(job.shown) + " -> " + escapedForLine(job.shownLta);
  if (!r.layout.empty()) line += " (" + r.layout + ")";
  if (!r.alsoFits.empty()) line += " (also fits: " + optionWordList(r.alsoFits) + ")";
  if (r.incomplete) line += " (incomplete)";
  if (!r.gltfMended.empty()) line += " (glTF: " + r.gltfMended + ")";
  return line;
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
  job.failure = openFailure(path);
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
    job.files = modelFiles(job.outputs, job.shownOutputs, options, options.debug);
    job.failure = plan.claimModelFiles(i, job.shown, job.files);
    // A packed model never replaces a file korvex did not write.
    if (job.failure.empty() && options.pack && !options.info) job.failure = packOutputRefusal(job.outputs.lta, false);
    if (!job.failure.empty()) job.failureStatus = EXIT_WRITE_FAILED;
  }
  std::string refused;
  if (options.preview) refused = plan.claimRunFile(plannedContactSheet(sheet), false);
  if (refused.empty() && !reportFile.empty()) refused = plan.claimRunFile(plannedReport(reportFile), true);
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

// A key equal for two paths exactly when they name one directory entry: the
// identity of the folder, the name in it and the identity of what the name
// names (a link itself, not what it leads to). Spellings of one path
// (f/m.ltb, f/./m.ltb, through a linked folder) are one entry; a link and the
// model it leads to, or two hard links, are two, and so are two names that
// differ in letter case where the file system tells them apart.
std::string inputKey(const std::string& path) { return entryIdentity(path, false) + "\n" + fileIdentity(path, false); }

// Drops each job whose input is one already taken (a model given twice,
// by name and through its folder, or below two folders given, one inside
// the other): the first in order converts it, with its own output paths.
void dropRepeatedInputs(std::vector<BatchJob>& jobs) {
  std::unordered_set<std::string> taken;
  std::erase_if(jobs, [&](const BatchJob& job) { return !taken.insert(inputKey(job.path.empty() ? job.shown : job.path)).second; });
}

// scan: the jobs of inputs, in order, each input once. False, with the
// message printed, when there is nothing to convert: a single folder that
// cannot be read, or no .ltb file in the folders given.
bool collectJobs(const std::vector<std::string>& inputs, const std::string& outputFolder, bool pack,
                 Console& console, std::vector<BatchJob>& jobs) {
  const bool alone = inputs.size() == 1;
  const std::string_view ending = pack ? ".lta" : ".ltb";
  std::string folders;  // the folder inputs, for the message when none holds a model
  for (const std::string& input : inputs) {
    if (!isFolder(input)) {
      // korvex * in a folder converted before: its own files are no models.
      // With -pack the LTA documents are the inputs and the LTB files what
      // korvex writes.
      if (!alone && isRegularFile(input) &&
          (pack ? endsWithAnyCase(input, ".ltb") : isWrittenByKorvex(input))) {
        continue;
      }
      jobs.push_back(fileJob(input, outputFolder));
      continue;
    }
    FolderScan scan = scanFolder(input, ending);
    if (!scan.topFolderReason.empty()) {
      const Stop unread = fileStop(FileStep::ReadFolder, input, scan.topFolderReason);
      if (alone) {
        printStop(console, unread);
        return false;
      }
      BatchJob job;
      job.shown = input;
      job.failure = unread.recorded();
      jobs.push_back(job);
      continue;
    }
    folders += (folders.empty() ? "" : ", ") + input;
    for (const BatchEntry& entry : scan.entries) jobs.push_back(folderJob(input, entry, alone, outputFolder));
  }
  dropRepeatedInputs(jobs);
  if (!jobs.empty()) return true;
  if (folders.empty()) {
    for (const std::string& input : inputs) folders += (folders.empty() ? "" : ", ") + input;
  }
  const std::string none = "No " + std::string(ending) + " file found in ";
  // LTA documents left out as korvex's own files are packed with -pack.
  const bool documents = !pack && std::any_of(inputs.begin(), inputs.end(), [](const std::string& input) {
    return !isFolder(input) && isLtaDocument(input);
  });
  const std::string hint = documents ? "; the LTA documents among the inputs are packed with -pack" : "";
  console.alert(none + escapedForLine(folders) + hint + "\n");
  console.failure(none + folders + hint);
  console.flush();
  return false;
}

// run: the jobs on as many workers as asked for, but no more than the
// expected peaks of their models fit in the memory the process may use; each
// job is admitted when its own peak fits beside those running. Each worker
// owns everything of the file it converts: options, console, model and
// files. Nothing mutable is shared but the job counter, the failure and
// also-fits marks and the results (one element per job, written by the
// worker that takes it) and the list of jobs to try again.
class JobRunner {
 public:
  JobRunner(const std::vector<BatchJob>& jobs, const RunOptions& options, const RunContext& context, Console& console,
            bool keepResults)
      : jobs_(jobs),
        options_(options),
        context_(context),
        console_(console),
        shared_(console, jobs.size()),
        blocks_(jobs.size()),
        failures_(jobs.size(), false),
        alsoFits_(jobs.size(), false),
        kept_(jobs.size()),
        results_(keepResults ? jobs.size() : 0),
        peaks_(jobs.size(), 0) {}

  // Runs every job; the failure marks and the kept results are then final.
  void run() {
    const WorkerPlan plan = planTheWorkers();
    if (plan.heaps > 0) limitHeaps(plan.heaps);
    MemoryBudget budget(plan);
    budget_ = &budget;
    // A system that refuses more threads (a process limit), or memory for
    // them, leaves the work to the workers that started; the calling thread
    // is always one of them.
    std::vector<std::thread> threads;
    threads.reserve(plan.workers);
    for (unsigned t = 1; t < plan.workers; ++t) {
      try {
        threads.emplace_back([this] { work(); });
      } catch (...) {
        break;
      }
    }
    work();
    for (std::thread& t : threads) t.join();
    budget_ = nullptr;
    retryAlone();
    shared_.close();
  }

  bool failed(std::size_t i) const { return failures_[i] != 0; }
  // Converted, while another layout also fits it with another LTA text.
  bool alsoFits(std::size_t i) const { return alsoFits_[i] != 0; }
  // "OUTPUT as KEPT" of each file job i kept, as its lines name them.
  const std::vector<std::string>& kept(std::size_t i) const { return kept_[i]; }
  std::vector<FileResult>& results() { return results_; }

 private:

  // The expected peak of each job (0: it converts nothing) and the workers they allow.
  WorkerPlan planTheWorkers() {
    std::uint64_t smallestPeak = UINT64_MAX;
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
      if (!jobs_[i].failure.empty() || !jobs_[i].skipped.empty()) continue;
      std::error_code ec;
      const std::uintmax_t size = fs::file_size(toPath(jobs_[i].path), ec);
      peaks_[i] = expectedPeak(ec ? 0 : size, options_.preview);
      smallestPeak = std::min(smallestPeak, peaks_[i]);
    }
    unsigned asked = options_.jobs != 0 ? options_.jobs : std::max(1u, std::thread::hardware_concurrency());
    asked = static_cast<unsigned>(std::min<std::size_t>(asked, jobs_.size()));
    if (smallestPeak == UINT64_MAX) smallestPeak = expectedPeak(0, options_.preview);
    // One thread per worker: a worker draws its pictures itself, after the LTA file.
    return planWorkers(asked, smallestPeak, 1, memoryRoom(), threadStackBytes(), heapReserveBytes());
  }

  // Nothing thrown leaves a worker: what the conversion's guard does not
  // catch (memory that runs out while its line is made) is a shortage too.
  void work() {
    for (std::size_t i = next_++; i < jobs_.size(); i = next_++) {
      bool done = false;
      try {
        budget_->acquire(peaks_[i]);
        try {
          shared_.started(jobs_[i].shown);
          done = runJob(i, false);
        } catch (...) {
        }
        budget_->release(peaks_[i]);
      } catch (...) {
      }
      if (done) continue;
      try {
        shared_.setAside();
        std::lock_guard<std::mutex> lock(retryMutex_);
        retries_.push_back(i);
      } catch (...) {
        failures_[i] = true;  // no room to note it: it fails as it would alone
      }
    }
  }

  // The jobs that ran out of memory beside others, alone, in the order of
  // the jobs: only what fails now fails.
  void retryAlone() {
    std::sort(retries_.begin(), retries_.end());
    for (std::size_t i : retries_) {
      try {
        shared_.started(jobs_[i].shown);
        runJob(i, true);
      } catch (...) {
        failures_[i] = true;
      }
    }
  }

  // Converts job i and prints its line; false, with nothing printed, when it
  // ran out of memory and is not its last try (it is tried again, alone).
  bool runJob(std::size_t i, bool lastTry) {
    const BatchJob& job = jobs_[i];
    FileResult r;
    Console own(Console::Mode::Capture);
    if (!job.skipped.empty()) {
      // Its files stand as the last conversion wrote them; the report says
      // why, and its card and counts are those of that conversion.
      r = skippedResult(job.path, options_, job.outputs, job.skipped, job.recorded,
                        options_.preview || !results_.empty());
    } else if (!job.failure.empty()) {
      r.status = job.failureStatus;
      r.message = job.failure;
      if (options_.info) printInfoFailure(job.path, job.failure, own);
    } else {
      const std::string consoleFile = options_.debug ? job.outputs.dumpBase + "_Console.txt" : std::string();
      std::optional<Stop> escaped =
          runGuarded([&] {
            r = options_.pack ? runPackFile(job.path, options_, context_, own, job.outputs)
                              : runInputFile(job.path, options_, context_, own, "", job.outputs, consoleFile);
          });
      if (escaped) {
        r = FileResult();
        r.status = escaped->status();
        r.message = escaped->recorded();
      }
      if (r.status == EXIT_OUT_OF_MEMORY && !lastTry) return false;
    }
    const std::vector<KeptFile> shown = shownKept(job, r.kept);
    const std::string kept = keptLines(shown);
    for (const KeptFile& k : shown) kept_[i].push_back(escapedForLine(k.output) + " as " + escapedForLine(k.kept));
    if (options_.info) {
      // The blocks are the output asked for: written under -quiet too; the
      // kept lines before the empty line that ends the block.
      std::string block = own.captured();
      if (!kept.empty() && block.ends_with("\n\n")) {
        block.insert(block.size() - 1, kept);
      } else {
        block += kept;
      }
      blocks_.ready(i, std::move(block), [&](const std::string& text) { shared_.finished(text, true); });
      warnOnStandardError(console_, kept);
    } else {
      // An incomplete model or a mended .glb is a warning: shown under -quiet too.
      shared_.finished(resultLine(job, r) + "\n", r.status != EXIT_OK || r.incomplete || !r.gltfMended.empty(),
                       kept);
    }
    if (r.status != EXIT_OK) shared_.failed(job.shown, failureReason(r));
    if (r.status != EXIT_OK) failures_[i] = true;
    if (r.status == EXIT_OK && !r.alsoFits.empty()) alsoFits_[i] = true;
    if (!results_.empty()) results_[i] = std::move(r);
    return true;
  }

  const std::vector<BatchJob>& jobs_;
  const RunOptions& options_;
  const RunContext& context_;  // one writer thread per model: the models are the parallel work
  Console& console_;
  BatchConsole shared_;
  InfoBlocks blocks_;
  std::vector<char> failures_;
  std::vector<char> alsoFits_;
  std::vector<std::vector<std::string>> kept_;
  std::vector<FileResult> results_;
  std::vector<std::uint64_t> peaks_;
  MemoryBudget* budget_ = nullptr;
  std::atomic<std::size_t> next_{0};
  std::mutex retryMutex_;
  std::vector<std::size_t> retries_;
};

// With -update (not under -info, which converts nothing), each job's files
// against the record: a model whose outputs are up to date, or whose changed
// output converting again would only set aside, is skipped (see updateCheck).
void weighOutputs(std::vector<BatchJob>& jobs, const RunOptions& options) {
  if (!options.update || options.info) return;
  for (BatchJob& job : jobs) {
    if (!job.failure.empty()) continue;
    job.modelTime = modificationTime(job.path);
    UpdateCheck check = updateCheck(job.files, sourceOf(job.path, job.modelTime, options), job.modelTime);
    job.skipped = std::move(check.skipped);
    job.recorded = std::move(check.first);
  }
}

// Checks once for each folder that the jobs to convert write in (the nearest
// one that exists) that a file can be made there; the jobs that write in one
// that cannot fail unread, "cannot write in FOLDER". Prints one line per such
// folder and returns them, for the summary.
std::vector<std::string> failUnwritableFolders(std::vector<BatchJob>& jobs, Console& console) {
  std::vector<std::string> lines;
  std::unordered_map<std::string, std::string> reasons;  // by folder key: empty when it can be written
  for (BatchJob& job : jobs) {
    if (!job.failure.empty() || !job.skipped.empty()) continue;
    for (const PlannedFile& file : job.files) {
      const std::string folder = nearestExistingFolder(nativePathText(toPath(file.path).parent_path()));
      auto [at, added] = reasons.try_emplace(fileNameKey(folder));
      if (added) {
        at->second = folderWriteFailure(folder);
        if (!at->second.empty()) {
          lines.push_back("Cannot write in " + escapedForLine(folder) + ": " + at->second +
                          "; -out DIR writes the LTA files elsewhere");
          console.alert(lines.back() + "\n");
          console.flush();
        }
      }
      if (at->second.empty()) continue;
      job.failure = "cannot write in " + folder;
      job.failureStatus = EXIT_WRITE_FAILED;
      break;
    }
  }
  return lines;
}

// finish: the items and the failed names of the run, in the order of the jobs.
void finish(const std::vector<BatchJob>& jobs, JobRunner& runner, BatchRun& run) {
  std::vector<FileResult>& results = runner.results();
  run.items.reserve(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    BatchItem item{jobs[i].path.empty() ? jobs[i].shown : jobs[i].path, jobs[i].shown, FileResult()};
    if (!results.empty()) item.result = std::move(results[i]);
    run.items.push_back(std::move(item));
    if (runner.failed(i)) run.failed.push_back(jobs[i].shown);
    if (!jobs[i].skipped.empty()) ++run.skipped;
    if (runner.alsoFits(i)) ++run.alsoFits;
    run.kept.insert(run.kept.end(), runner.kept(i).begin(), runner.kept(i).end());
  }
  run.ran = true;
  run.status = run.failed.empty() ? EXIT_OK : EXIT_BATCH_FAILED;
}

}  // namespace

BatchRun runBatch(const std::vector<std::string>& inputs, const RunOptions& given, const std::string& outputFolder,
                  Console& console, const std::string& reportFile, bool keepResults) {
  BatchRun run;
  run.info = given.info;
  std::vector<BatchJob> jobs;
  if (!collectJobs(inputs, outputFolder, given.pack, console, jobs)) {
    run.status = EXIT_USAGE;
    return run;
  }
  if (given.glb || given.pack) {
    const auto outputsOf = given.pack ? packOutputs : glbOutputs;
    for (BatchJob& job : jobs) {
      job.outputs = outputsOf(job.outputs);
      job.shownOutputs = outputsOf(job.shownOutputs);
      job.shownLta = job.shownOutputs.lta;
    }
  }
  run.root = !outputFolder.empty() ? outputFolder : inputs.size() == 1 ? inputs.front() : std::string(".");
  RunOptions options = given;
  OutputPlan plan;
  if (std::string refusal = planOutputs(jobs, options, outputFolder, contactSheetPath(run.root), reportFile, plan);
      !refusal.empty()) {
    printStop(console, Stop(refusal, EXIT_WRITE_FAILED, false));
    run.status = EXIT_WRITE_FAILED;
    run.refused = true;
    return run;
  }
  RunContext context;
  context.dumpFilter = &plan;
  weighOutputs(jobs, options);
  run.update = options.update && !options.info;
  run.unwritable = failUnwritableFolders(jobs, console);
  JobRunner runner(jobs, options, context, console, keepResults || options.preview);
  runner.run();
  compactRecords();
  reportKeptFiles(recordWarnings(), console);
  finish(jobs, runner, run);
  return run;
}

std::string keptLines(const std::vector<KeptFile>& kept) {
  std::string lines;
  for (const KeptFile& k : kept) lines += keptLine(k);
  return lines;
}

void reportKeptFiles(const std::string& lines, Console& console) {
  if (lines.empty()) return;
  console.alert(lines);
  console.flush();
  warnOnStandardError(console, lines);
}

void printBatchSummary(const BatchRun& run, Console& console) {
  std::string text = (run.info ? "Read: " : "Converted: ") + decimalText(run.items.size() - run.failed.size() - run.skipped) +
                     ", Failed: " + decimalText(run.failed.size());
  if (run.update) text += ", Skipped: " + decimalText(run.skipped);
  if (run.alsoFits > 0) text += ", Also fits: " + decimalText(run.alsoFits);
  if (!run.kept.empty()) text += ", Kept: " + decimalText(run.kept.size());
  text += "\n";
  for (const std::string& line : run.unwritable) text += line + "\n";
  if (!run.failed.empty()) {
    text += "Failed:\n";
    for (const std::string& name : run.failed) {
      appendEscapedForLine(text, name);
      text += "\n";
    }
  }
  if (!run.kept.empty()) {
    text += "Kept:\n";
    for (const std::string& keptAs : run.kept) text += keptAs + "\n";  // escaped already
  }
  console.alert(text);
  console.flush();
}

}  // namespace korvex
