#ifndef HARVOLIN_DEFLATE_MATCH_BYTES_H_
#define HARVOLIN_DEFLATE_MATCH_BYTES_H_

#include <algorithm>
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

/// The first place from `from` on, before `limit`, where three bytes in a
/// row equal those `distance` bytes before them; `limit` when there is
/// none. It reads whole words, up to seven bytes past `limit`.
inline std::size_t next_agreement(const std::uint8_t* data, std::size_t from, std::size_t limit,
                                  std::size_t distance) {
  constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Fu;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  for (std::size_t at = from; at < limit; at += 6) {
    const std::uint64_t differ = load64(data + at) ^ load64(data + at - distance);
    // The high bit of each byte that agrees: no bit of it differs.
    const std::uint64_t agree = ~(((differ & kLowBits) + kLowBits) | differ) & kHighBits;
    // Where three agreeing bytes begin, among the first six.
    const std::uint64_t three = agree & (agree >> 8) & (agree >> 16);
    if (three != 0) {
      return std::min(limit, at + static_cast<std::size_t>(std::countr_zero(three)) / 8);
    }
  }
  return limit;
}

}  // namespace harvolin::match_bytes

#endif  // HARVOLIN_DEFLATE_MATCH_BYTES_H_
