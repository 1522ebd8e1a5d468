#ifndef HARVOLIN_DEFLATE_CONTEXT_FOLD_H_
#define HARVOLIN_DEFLATE_CONTEXT_FOLD_H_

#include <cstdint>

#include "deflate/deflate_assert.h"

namespace harvolin {

/// The bytes a copy's context takes as one: the `count` byte values from
/// `first` on (all ASCII, below 0x80) read as `first`, so that contexts that
/// differ only in them look alike; none when `count` is 0.
struct AlikeBytes {
  std::uint8_t first = 1;
  std::uint8_t count = 0;
};

/// Folds the alike bytes of a little-endian word of eight bytes into one
/// value, a word at a time.
class ContextFold {
 public:
  /// Folds the bytes `alike` names; bytes outside ASCII never fold.
  explicit ContextFold(AlikeBytes alike)
      : first_(alike.first),
        at_least_first_((0x80 - alike.first) * kOnes),
        at_least_end_((0x80 - alike.first - alike.count) * kOnes) {
    HARVOLIN_ASSERT(alike.first >= 1 && alike.first + alike.count <= 0x80,
                    "the alike bytes are ASCII and no NUL");
  }

  /// `eight_bytes` with each alike byte made the first of them.
  constexpr std::uint64_t operator()(std::uint64_t eight_bytes) const {
    // Each byte's low seven bits plus an offset reach its high bit from the
    // offset's bound on, with no carry into the next byte.
    const std::uint64_t low_bits = eight_bytes & ~kHighBits;
    const std::uint64_t alike =
        (low_bits + at_least_first_) & ~(low_bits + at_least_end_) & ~eight_bytes & kHighBits;
    const std::uint64_t ones = alike >> 7;
    return (eight_bytes & ~(ones * 0xFF)) | ones * first_;
  }

 private:
  static constexpr std::uint64_t kOnes = 0x0101010101010101u;
  static constexpr std::uint64_t kHighBits = 0x8080808080808080u;

  std::uint64_t first_;
  std::uint64_t at_least_first_;
  std::uint64_t at_least_end_;
};

}  // namespace harvolin

#endif  // HARVOLIN_DEFLATE_CONTEXT_FOLD_H_
