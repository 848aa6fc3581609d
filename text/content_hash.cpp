#include "text/content_hash.h"

// Debian's xxHash: its library where it picks the processor's widest vector
// unit at run time, else its header alone (the Windows build); both give the
// same hash.
#ifdef KORVEX_XXHASH_DISPATCH
#define XXH_STATIC_LINKING_ONLY
#include <xxh_x86dispatch.h>
#else
#define XXH_INLINE_ALL
#include <xxhash.h>
#endif

namespace korvex {

struct ContentHash::State {
  XXH3_state_t xxh;
};

ContentHash::ContentHash() : state_(std::make_unique<State>()) {
  XXH3_INITSTATE(&state_->xxh);
  XXH3_64bits_reset(&state_->xxh);
}

ContentHash::~ContentHash() = default;

void ContentHash::add(const void* data, std::size_t size) {
  if (size == 0) return;
  XXH3_64bits_update(&state_->xxh, data, size);
  size_ += size;
}

std::uint64_t ContentHash::value() const { return XXH3_64bits_digest(&state_->xxh); }

}  // namespace korvex
