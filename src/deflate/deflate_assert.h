#ifndef HARVOLIN_DEFLATE_DEFLATE_ASSERT_H_
#define HARVOLIN_DEFLATE_DEFLATE_ASSERT_H_

#include <cstdio>
#include <cstdlib>

// The encoder's invariants, checked where a build asks for them: in a build
// without NDEBUG (Debug), or with HARVOLIN_ASSERTIONS defined (the
// sanitizer and fuzz builds define it). Elsewhere, as in Release, a check
// costs nothing and its condition is not evaluated. A broken invariant is
// the program's own fault, never the input's: it is reported on standard
// error with where it failed, and the process aborts.
namespace harvolin {

#if !defined(NDEBUG) || defined(HARVOLIN_ASSERTIONS)
/// Whether HARVOLIN_ASSERT checks its condition in this build.
inline constexpr bool kAssertionsOn = true;
#else
inline constexpr bool kAssertionsOn = false;
#endif

/// Reports the broken invariant `what` at `file`:`line` and aborts.
[[noreturn]] inline void assertion_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: broken invariant: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace harvolin

/// Checks that `condition` holds, `what` saying what it means, in a build
/// whose kAssertionsOn is true; compiles to nothing elsewhere.
#define HARVOLIN_ASSERT(condition, what)                                       \
  do {                                                                         \
    if constexpr (::harvolin::kAssertionsOn) {                                 \
      if (!(condition)) ::harvolin::assertion_failed(what, __FILE__, __LINE__); \
    }                                                                          \
  } while (false)

#endif  // HARVOLIN_DEFLATE_DEFLATE_ASSERT_H_
