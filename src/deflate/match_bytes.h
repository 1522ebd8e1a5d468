#ifndef HARVOLIN_DEFLATE_MATCH_BYTES_H_
#define HARVOLIN_DEFLATE_MATCH_BYTES_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// How the encoder reads its bytes a word at a time: as little-endian
// numbers, and how far two stretches agree. The functions that read whole
// words may read up to seven bytes past the stretch they look at; the
// caller keeps that much readable after its input.
namespace harvolin::match_bytes {

/// The little-endian number in the four or eight bytes at `at`.
inline std::uint32_t load32(const std::uint8_t* at) {
  std::uint32_t value;
  std::memcpy(&value, at, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
  return value;
}
inline std::uint64_t load64(const std::uint8_t* at) {
  std::uint64_t value;
  std::memcpy(&value, at, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

/// How many bytes from `a` on equal those from `b` on, up to `limit`.
inline std::size_t common_length(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
  std::size_t length = 0;
  if constexpr (std::endian::native == std::endian::little) {
    while (length + 8 <= limit) {
      std::uint64_t word_a;
      std::uint64_t word_b;
      std::memcpy(&word_a, a + length, sizeof word_a);
      std::memcpy(&word_b, b + length, sizeof word_b);
      if (word_a != word_b) {
        return length + static_cast<std::size_t>(std::countr_zero(word_a ^ word_b)) / 8;
      }
      length += 8;
    }
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

}  // namespace harvolin::match_bytes

#endif  // HARVOLIN_DEFLATE_MATCH_BYTES_H_
