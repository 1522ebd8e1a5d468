/*
 * Checks the tables and functions that map match lengths and distances to deflate symbols and
 * their extra bits. Two tests go through the whole range of lengths and distances to see that the
 * tables agree with each other, and a third compares chosen values with the published format.
 */
#include "deflate/deflate_symbols.h"

#include <gtest/gtest.h>

namespace harvolin::deflate_symbols {
namespace {

TEST(DeflateSymbols, EveryLengthFallsInItsSymbolsRange) {
  for (unsigned length = 3; length <= 258; ++length) {
    SCOPED_TRACE(length);
    const std::size_t index = kLengthIndex[length];
    ASSERT_LT(index, kLengthBase.size());
    // 258 has a symbol of its own, so 227 to 257 end before it.
    const unsigned next = index + 1 < kLengthBase.size() ? kLengthBase[index + 1] : 259;
    EXPECT_LE(kLengthBase[index], length);
    EXPECT_LT(length, next);
    // The offset from the base must fit in the extra bits: length 12 has base 11 and one extra
    // bit, so its offset 1 is below 2.
    EXPECT_LT(length - kLengthBase[index], 1u << kLengthExtraBits[index]);
    EXPECT_EQ(length_extra_bits(length), kLengthExtraBits[index]);
  }
}

TEST(DeflateSymbols, EveryDistanceFallsInItsSymbolsRange) {
  for (unsigned distance = 1; distance <= 32768; ++distance) {
    const auto symbol = static_cast<std::size_t>(distance_symbol(distance));
    ASSERT_LT(symbol, kDistanceBase.size()) << distance;
    // 32769 is one past the longest distance and closes the last symbol's range.
    const unsigned next = symbol + 1 < kDistanceBase.size() ? kDistanceBase[symbol + 1] : 32769;
    ASSERT_LE(kDistanceBase[symbol], distance);
    ASSERT_LT(distance, next);
    ASSERT_LT(distance - kDistanceBase[symbol], 1u << kDistanceExtraBits[symbol]) << distance;
    ASSERT_EQ(distance_extra_bits(distance), kDistanceExtraBits[symbol]) << distance;
  }
}

// Tables that are wrong in the same way could still agree with each other, so fixed numbers are
// needed too.
TEST(DeflateSymbols, MatchTheTablesOfTheDeflateFormat) {
  // RFC 1951, 3.2.5: symbol 257 is length 3, 265 lengths 11-12 with one
  // extra bit, 284 lengths 227-257 with five, 285 length 258 with none;
  // distance symbol 4 is 5-6 with one extra bit, 29 is 24577-32768 with 13.
  const struct {
    unsigned length;
    int symbol;
    int extra;
  } lengths[] = {{3, 257, 0}, {10, 264, 0}, {11, 265, 1}, {12, 265, 1},
                 {227, 284, 5}, {257, 284, 5}, {258, 285, 0}};
  for (const auto& l : lengths) {
    // kLengthIndex counts from 0: length 11 has index 8, and 257 + 8 is symbol 265.
    EXPECT_EQ(static_cast<int>(deflate_format::kFirstLengthSymbol + kLengthIndex[l.length]), l.symbol) << l.length;
    EXPECT_EQ(length_extra_bits(l.length), l.extra) << l.length;
  }
  const struct {
    unsigned distance;
    int symbol;
    int extra;
  } distances[] = {{1, 0, 0}, {4, 3, 0}, {5, 4, 1}, {6, 4, 1}, {7, 5, 1},
                   {24576, 28, 13}, {24577, 29, 13}, {32768, 29, 13}};
  for (const auto& d : distances) {
    EXPECT_EQ(distance_symbol(d.distance), d.symbol) << d.distance;
    EXPECT_EQ(distance_extra_bits(d.distance), d.extra) << d.distance;
  }
}

}  // namespace
}  // namespace harvolin::deflate_symbols
