// Whether this test program is built with ThreadSanitizer (g++ says so with a macro, clang
// through __has_feature).
#pragma once

#if defined(__SANITIZE_THREAD__)
#define KVX_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KVX_TEST_TSAN 1
#endif
#endif

namespace kvx::test {
#ifdef KVX_TEST_TSAN
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
}  // namespace kvx::test
