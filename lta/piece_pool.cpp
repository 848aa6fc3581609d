#include "lta/piece_pool.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "text/line_ends.h"
#include "text/text_sink.h"

namespace korvex {

namespace {

// Pieces in a batch at most, whatever their estimates: pieces of console text
// alone estimate no bytes of the document, and a model of millions of tiny
// meshes would otherwise gather all of them, and their console text, into
// one batch.
constexpr std::size_t MAX_BATCH_PIECES = 4096;

}  // namespace

// The sink a batch is formatted into ahead of its turn. The text stays in the
// sink's buffer, which later batches reuse, and is written from there; text
// past the buffer (a batch larger than estimated) is kept in order beside it.
class BatchSink : public TextSink {
 public:
  // The text drained so far; it comes before pending().
  const std::string& overflow() const { return overflow_; }
  // The whole text with every "\n" as "\r\n", for an output that stores
  // them so: expanded by the thread that formatted it, while the text is in
  // its cache and other threads write.
  std::string_view expanded() {
    const std::size_t need = 2 * (overflow_.size() + pending().size());
    if (expanded_.size() < need) expanded_.resize(need);
    std::size_t n = expandLineEnds(overflow_.data(), overflow_.size(), expanded_.data());
    n += expandLineEnds(pending().data(), pending().size(), expanded_.data() + n);
    return {expanded_.data(), n};
  }
  // Forgets the text, for the next batch.
  void clear() {
    dropPending();
    overflow_.clear();
    if (overflow_.capacity() > STREAMED_BYTES) std::string().swap(overflow_);
    if (expanded_.size() > 2 * STREAMED_BYTES) std::vector<char>().swap(expanded_);
  }

 protected:
  void drain(const char* data, std::size_t size) override { overflow_.append(data, size); }

 private:
  std::string overflow_;
  std::vector<char> expanded_;
};

PieceSink::~PieceSink() = default;

// A batch formatted ahead of its turn: its text, its console text and, for
// an output that stores "\r\n", its expanded text.
struct PiecePool::Formatted {
  BatchSink sink;
  RecordedProgress progress;
  std::string_view expanded;
};

namespace {

// The text of the batches in flight at most, for the memory they hold: two
// per thread, so that no formatting thread waits for the writing, and at most
// 16 (about 12 MB).
std::uint64_t windowBytes(unsigned threads, std::size_t batchBytes) {
  return std::uint64_t{std::min(2 * std::max(threads, 1u), 16u)} * batchBytes;
}

}  // namespace

PiecePool::PiecePool(TextSink& out, Progress& progress, unsigned threads, std::size_t batchBytes)
    : out_(out),
      progress_(progress),
      batchBytes_(batchBytes),
      pool_(threads, PoolStyle::streamed, windowBytes(threads, batchBytes)) {}

PiecePool::~PiecePool() = default;

void PiecePool::add(Piece piece, std::size_t estimate) {
  if (failed_) return;
  try {
    if (estimate > STREAMED_BYTES) {
      submit();
      pool_.finish();
      piece(out_, progress_);
      return;
    }
    filling_.push_back(std::move(piece));
    fillingBytes_ += estimate;
    if (fillingBytes_ >= batchBytes_ || filling_.size() >= MAX_BATCH_PIECES) submit();
  } catch (...) {
    failed_ = true;
    throw;
  }
}

void PiecePool::finish() {
  if (failed_) return;
  try {
    if (pool_.submitted() == 0) {
      // Nothing handed to the pool: the pieces go straight to the sink, so a
      // small document starts no thread at all.
      std::vector<Piece> pieces;
      pieces.swap(filling_);
      fillingBytes_ = 0;
      for (Piece& piece : pieces) piece(out_, progress_);
      return;
    }
    submit();
    pool_.finish();
  } catch (...) {
    failed_ = true;
    throw;
  }
}

void PiecePool::submit() {
  if (filling_.empty()) return;
  auto pieces = std::make_shared<std::vector<Piece>>(std::move(filling_));
  const std::uint64_t weight = fillingBytes_;
  filling_.clear();
  fillingBytes_ = 0;
  pool_.submit([this, pieces](OrderedPool::Turn& turn) { writeBatch(*pieces, turn); }, weight);
}

std::shared_ptr<PiecePool::Formatted> PiecePool::takeFormatted() {
  Formatted* f = nullptr;
  {
    std::lock_guard<std::mutex> lock(freeMutex_);
    if (!free_.empty()) {
      f = free_.back();
      free_.pop_back();
    } else {
      // Room for every one made among the free ones, so that giving one back
      // never allocates.
      free_.reserve(all_.size() + 1);
      all_.push_back(std::make_unique<Formatted>());
      f = all_.back().get();
    }
  }
  // Back to the free ones once written, or dropped after a failure.
  return std::shared_ptr<Formatted>(f, [this](Formatted* done) {
    done->sink.clear();
    SilentProgress dropped;
    done->progress.replay(dropped);
    done->expanded = {};
    std::lock_guard<std::mutex> lock(freeMutex_);
    free_.push_back(done);
  });
}

void PiecePool::writeBatch(std::vector<Piece>& pieces, OrderedPool::Turn& turn) {
  if (turn.current()) {
    // Every batch before this one is written: straight to the output.
    for (Piece& piece : pieces) piece(out_, progress_);
    return;
  }
  std::shared_ptr<Formatted> formatted;
  try {
    formatted = takeFormatted();
  } catch (const std::bad_alloc&) {
    // No buffer to be had: the batch is formatted in its turn straight into
    // the output, as one thread would.
    if (turn.await()) {
      for (Piece& piece : pieces) piece(out_, progress_);
    }
    return;
  }
  std::exception_ptr failure = formatAhead(pieces, formatted->sink, formatted->progress, formatted->expanded);
  // The thread that writes (the caller's, mostly) writes it in its turn and
  // goes straight on to the next batch: the write stream waits for no thread
  // to wake, and this one goes on to format the next batch.
  turn.handOver([this, formatted, failure] {
    writeFormatted(formatted->sink, formatted->progress, formatted->expanded);
    if (failure) std::rethrow_exception(failure);
  });
}

std::exception_ptr PiecePool::formatAhead(std::vector<Piece>& pieces, BatchSink& sink, RecordedProgress& progress,
                                          std::string_view& expanded) {
  // The text up to a failure is written too, as it would be one piece after
  // another; the batch that fails is the last one written.
  std::exception_ptr failure;
  try {
    for (Piece& piece : pieces) piece(sink, progress);
  } catch (...) {
    failure = std::current_exception();
  }
  // Line ends are expanded by the thread that formatted the text, while it is
  // in its cache and other threads write.
  if (out_.expandsLineEnds()) {
    try {
      expanded = sink.expanded();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  return failure;
}

void PiecePool::writeFormatted(BatchSink& sink, RecordedProgress& progress, std::string_view expanded) {
  progress.replay(progress_);
  if (out_.expandsLineEnds()) {
    out_.appendExpandedBlock(expanded, sink.overflow().size() + sink.pending().size());
  } else {
    out_.appendBlock(sink.overflow());
    out_.appendBlock(sink.pending());
  }
}

}  // namespace korvex
