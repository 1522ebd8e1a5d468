/*
 * Checks HuffmanCodeBuilder's code lengths and the codes that canonical_codes derives from them.
 * The lengths are judged by properties rather than by fixed values: the Kraft sum shows that a
 * code is complete, and its cost is compared with that of a separately computed optimum. Where the
 * length limit binds, a small case is checked against an exhaustive search.
 */
#include "deflate/huffman_code.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace harvolin {
namespace {

/// The Kraft sum of `lengths` in units of 2^-15: exactly 2^15 for a complete
/// code, as inflaters require.
std::uint64_t kraft_sum(const std::vector<std::uint8_t>& lengths) {
  std::uint64_t sum = 0;
  for (const std::uint8_t length : lengths) {
    // Length 0 marks an unused symbol and takes no code space. Lengths 1, 2 and 2 add 16384, 8192
    // and 8192, which makes 32768, a complete code.
    if (length != 0) sum += std::uint64_t{1} << (15 - length);
  }
  return sum;
}

std::uint64_t cost(const std::vector<std::uint32_t>& frequencies,
                   const std::vector<std::uint8_t>& lengths) {
  std::uint64_t bits = 0;
  // Widened to 64 bits before multiplying, since a frequency near 2^32 times its length would
  // overflow 32 bits.
  for (std::size_t s = 0; s < frequencies.size(); ++s) bits += std::uint64_t{frequencies[s]} * lengths[s];
  return bits;
}

/// The cost of an optimal Huffman code without a length limit (merging the
/// two lightest weights until one is left).
std::uint64_t unlimited_optimum(const std::vector<std::uint32_t>& frequencies) {
  std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> weights;
  for (const std::uint32_t f : frequencies) {
    if (f != 0) weights.push(f);
  }
  std::uint64_t total = 0;
  while (weights.size() > 1) {
    const std::uint64_t a = weights.top();
    weights.pop();
    const std::uint64_t b = weights.top();
    weights.pop();
    // Each merge puts one more bit on the symbols below it, so the sum of the merged weights is
    // the code's total cost. Weights 1, 1, 2, 3 and 5 merge to 2, 4, 7 and 12, a cost of 25. A
    // single weight is never merged and costs 0.
    total += a + b;
    weights.push(a + b);
  }
  return total;
}

std::vector<std::uint8_t> lengths_of(const std::vector<std::uint32_t>& frequencies, int limit) {
  HuffmanCodeBuilder builder;
  std::vector<std::uint8_t> lengths(frequencies.size());
  builder.build_lengths(frequencies, limit, lengths);
  return lengths;
}

/// Frequencies that grow like Fibonacci numbers: an unlimited Huffman code
/// gives them a depth of one less than their number.
std::vector<std::uint32_t> fibonacci(int count) {
  std::vector<std::uint32_t> f = {1, 1};
  while (static_cast<int>(f.size()) < count) f.push_back(f[f.size() - 1] + f[f.size() - 2]);
  return f;
}

TEST(HuffmanCodeBuilder, CodesAreCompleteWithinTheLimitAndOptimalWhenItDoesNotBind) {
  std::mt19937_64 engine(5);
  std::uniform_int_distribution<std::uint32_t> skewed(0, 1000);
  std::vector<std::uint32_t> literals(286);
  for (std::uint32_t& f : literals) {
    const std::uint32_t draw = skewed(engine);
    // The cube is at most 10^9 and fits in 32 bits; used symbols get frequencies from 27,000 to
    // 1,000,000.
    f = draw < 300 ? 0 : draw * draw * draw / 1000;  // many unused, a few heavy
  }
  const struct {
    const char* name;
    std::vector<std::uint32_t> frequencies;
    int limit;
    bool limit_binds;
  } cases[] = {
      {"two symbols", {5, 0, 9}, 15, false},
      {"equal weights", std::vector<std::uint32_t>(256, 3), 15, false},
      {"skewed literals", literals, 15, false},
      {"Fibonacci weights past 15 bits", fibonacci(25), 15, true},
      {"Fibonacci weights past 7 bits", fibonacci(19), 7, true},
      {"weights above 32 bits in sum", {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0xFFFFFFFFu}, 15, false},
      {"as many symbols as 3 bits tell apart", std::vector<std::uint32_t>(8, 1), 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> lengths = lengths_of(c.frequencies, c.limit);
    EXPECT_EQ(kraft_sum(lengths), std::uint64_t{1} << 15) << "the code is not complete";
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      // A used symbol without a code could not be written, and an unused one with a code would
      // waste code space.
      EXPECT_EQ(lengths[s] == 0, c.frequencies[s] == 0) << "symbol " << s;
      EXPECT_LE(lengths[s], c.limit) << "symbol " << s;
    }
    if (c.limit_binds) {
      // A binding limit has to cost something; an equal cost would mean that the case does not
      // test the limit.
      EXPECT_GT(cost(c.frequencies, lengths), unlimited_optimum(c.frequencies));
    } else {
      EXPECT_EQ(cost(c.frequencies, lengths), unlimited_optimum(c.frequencies));
    }
  }
}

TEST(HuffmanCodeBuilder, BindingLimitGivesTheBestCodeWithinIt) {
  // Fibonacci weights 1 1 2 3 5 limited to 3 bits (unlimited, the lightest
  // would take 4): the cost is the least of every complete assignment of
  // lengths 1 to 3.
  const std::vector<std::uint32_t> frequencies = {1, 1, 2, 3, 5};
  std::uint64_t best = UINT64_MAX;
  std::vector<std::uint8_t> trial(5);
  // Counts through the 243 numbers of five base-3 digits, each digit plus 1 being one length: 5
  // gives the lengths 3, 2, 1, 1, 1.
  for (int code = 0; code < 3 * 3 * 3 * 3 * 3; ++code) {
    int rest = code;
    for (std::uint8_t& length : trial) {
      length = static_cast<std::uint8_t>(1 + rest % 3);
      rest /= 3;
    }
    // The sum keeps out impossible codes, which would look cheaper: five lengths of 1 cost just 12
    // but cannot be told apart.
    if (kraft_sum(trial) == std::uint64_t{1} << 15) best = std::min(best, cost(frequencies, trial));
  }
  const std::vector<std::uint8_t> lengths = lengths_of(frequencies, 3);
  EXPECT_EQ(kraft_sum(lengths), std::uint64_t{1} << 15);
  // Costs are compared, not lengths, because the best code is not unique: lengths 3, 3, 3, 3, 1
  // and 3, 3, 2, 2, 2 both cost 26.
  EXPECT_EQ(cost(frequencies, lengths), best);
}

// One symbol of one bit fills half the code space, so this case cannot join the table above, which
// demands complete codes.
TEST(HuffmanCodeBuilder, OneUsedSymbolGetsOneBitAndNoneGetsNothing) {
  EXPECT_EQ(lengths_of({0, 0, 7, 0}, 15), (std::vector<std::uint8_t>{0, 0, 1, 0}));
  EXPECT_EQ(lengths_of({0, 0, 0}, 15), (std::vector<std::uint8_t>{0, 0, 0}));
}

TEST(HuffmanCodeBuilder, RefusesWhatNoCodeCanHold) {
  HuffmanCodeBuilder builder;
  std::vector<std::uint8_t> lengths(9);
  // Three bits tell 8 symbols apart, so 9 cannot fit.
  EXPECT_THROW(builder.build_lengths(std::vector<std::uint32_t>(9, 1), 3, lengths),
               std::invalid_argument);
  // Four symbols would fit easily here; it is the limit of 16 itself that is refused.
  EXPECT_THROW(builder.build_lengths(std::vector<std::uint32_t>(4, 1), 16, lengths),
               std::invalid_argument);
  // Three places for the lengths of four symbols.
  std::vector<std::uint8_t> too_few(3);
  EXPECT_THROW(builder.build_lengths(std::vector<std::uint32_t>(4, 1), 15, too_few),
               std::invalid_argument);
}

TEST(CanonicalCodes, FollowTheExampleOfTheDeflateFormat) {
  // RFC 1951, 3.2.2: lengths (3, 3, 3, 3, 3, 2, 4, 4) give the codes 010,
  // 011, 100, 101, 110, 00, 1110, 1111; written reversed, first bit lowest.
  const std::vector<std::uint8_t> lengths = {3, 3, 3, 3, 3, 2, 4, 4};
  std::vector<std::uint16_t> codes(lengths.size());
  canonical_codes(lengths, codes);
  // Deflate sends a Huffman code from its top bit, while its bytes fill from the lowest bit, so
  // the codes are stored reversed: 011 becomes 0b110 and 1110 becomes 0b0111.
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{0b010, 0b110, 0b001, 0b101, 0b011, 0b00, 0b0111,
                                               0b1111}));
}

}  // namespace
}  // namespace harvolin
