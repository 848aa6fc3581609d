// The sanitizer this build runs under, when its shadow memory takes more
// address space than any limit a test sets (nullptr when none does).
#pragma once

namespace korvex::test {

#if defined(__SANITIZE_ADDRESS__)
constexpr const char* SHADOW_MEMORY_SANITIZER = "AddressSanitizer";
#elif defined(__SANITIZE_THREAD__)
constexpr const char* SHADOW_MEMORY_SANITIZER = "ThreadSanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr const char* SHADOW_MEMORY_SANITIZER = "AddressSanitizer";
#elif __has_feature(thread_sanitizer)
constexpr const char* SHADOW_MEMORY_SANITIZER = "ThreadSanitizer";
#elif __has_feature(memory_sanitizer)
constexpr const char* SHADOW_MEMORY_SANITIZER = "MemorySanitizer";
#else
constexpr const char* SHADOW_MEMORY_SANITIZER = nullptr;
#endif
#else
constexpr const char* SHADOW_MEMORY_SANITIZER = nullptr;
#endif

}  // namespace korvex::test
