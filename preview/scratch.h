// Buffers that pictures borrow and give back, so that a folder of models
// allocates and clears them once per worker instead of once per picture.
// A shared free list rather than thread_local objects: MinGW's runtime frees
// a thread's storage before it runs the destructors of its thread_local
// objects, which made korvex.exe crash at the end of the picture's thread.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace korvex {

template <class T>
class ScratchPool {
 public:
  // One T, a new one or one given back; back to the pool when the lease ends.
  class Lease {
   public:
    Lease(ScratchPool& pool, std::unique_ptr<T> item) : pool_(pool), item_(std::move(item)) {}
    ~Lease() { pool_.giveBack(std::move(item_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    T& operator*() const { return *item_; }
    T* operator->() const { return item_.get(); }

   private:
    ScratchPool& pool_;
    std::unique_ptr<T> item_;
  };

  Lease take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        std::unique_ptr<T> item = std::move(free_.back());
        free_.pop_back();
        return Lease(*this, std::move(item));
      }
    }
    return Lease(*this, std::make_unique<T>());
  }

 private:
  void giveBack(std::unique_ptr<T> item) {
    if (item == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    try {
      free_.push_back(std::move(item));
    } catch (...) {
      // No room to keep it: it is freed instead.
    }
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<T>> free_;
};

}  // namespace korvex
