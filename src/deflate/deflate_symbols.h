#ifndef HARVOLIN_DEFLATE_DEFLATE_SYMBOLS_H_
#define HARVOLIN_DEFLATE_DEFLATE_SYMBOLS_H_

#include <array>
#include <bit>
#include <cstdint>

#include "deflate/deflate_format.h"

// How deflate spells copy lengths and distances (RFC 1951, 3.2.5): a symbol
// of its alphabet, then extra bits that pick the value within the symbol's
// range.
namespace harvolin::deflate_symbols {

using deflate_format::kDistanceSymbols;
using deflate_format::kLengthSymbols;

/// The first length of each length symbol 257 to 285, and its extra bits.
inline constexpr std::array<std::uint16_t, kLengthSymbols> kLengthBase = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<std::uint8_t, kLengthSymbols> kLengthExtraBits = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

/// The first distance of each distance symbol 0 to 29, and its extra bits.
inline constexpr std::array<std::uint16_t, kDistanceSymbols> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::array<std::uint8_t, kDistanceSymbols> kDistanceExtraBits = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

/// The index (0 to 28) of the length symbol of `length`, for every length
/// 3 to 258.
inline constexpr std::array<std::uint8_t, deflate_format::kMaxMatchLength + 1> kLengthIndex = [] {
  constexpr int kEnd = deflate_format::kMaxMatchLength + 1;
  std::array<std::uint8_t, kEnd> index{};
  for (int code = 0; code < static_cast<int>(kLengthSymbols); ++code) {
    const int end = code + 1 == static_cast<int>(kLengthSymbols)
                        ? kEnd
                        : kLengthBase[static_cast<std::size_t>(code) + 1];
    for (int length = kLengthBase[static_cast<std::size_t>(code)]; length < end; ++length) {
      index[static_cast<std::size_t>(length)] = static_cast<std::uint8_t>(code);
    }
  }
  return index;
}();

/// The order in which a dynamic block's header gives the code length
/// code's lengths (3.2.7), and the extra bits after each code length symbol.
inline constexpr std::array<std::uint8_t, deflate_format::kCodeLengthSymbols> kCodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
inline constexpr std::array<std::uint8_t, deflate_format::kCodeLengthSymbols>
    kCodeLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

/// The tables end where the format's limits do.
static_assert(kLengthBase.back() == deflate_format::kMaxMatchLength);
static_assert(kLengthBase.front() == deflate_format::kMinMatchLength);
static_assert(kDistanceBase.back() + (1u << kDistanceExtraBits.back()) - 1 ==
              deflate_format::kMaxDistance);

/// The distance symbol (0 to 29) of `distance` (1 to 32,768).
constexpr int distance_symbol(unsigned distance) {
  const unsigned below = distance - 1;
  if (below < 4) return static_cast<int>(below);
  const int high_bit = std::bit_width(below) - 1;
  return 2 * high_bit + static_cast<int>(below >> (high_bit - 1) & 1u);
}

/// The extra bits of the length symbol of `length` (3 to 258), as
/// kLengthExtraBits has them, without a table.
constexpr int length_extra_bits(unsigned length) {
  if (length <= 10 || length == 258) return 0;
  return std::bit_width(length - 3) - 3;
}

/// The extra bits of the distance symbol of `distance` (1 to 32,768), as
/// kDistanceExtraBits has them, without a table.
constexpr int distance_extra_bits(unsigned distance) {
  if (distance <= 4) return 0;
  return std::bit_width(distance - 1) - 2;
}

}  // namespace harvolin::deflate_symbols

#endif  // HARVOLIN_DEFLATE_DEFLATE_SYMBOLS_H_
