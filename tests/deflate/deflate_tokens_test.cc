#include "deflate/deflate_tokens.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "deflate/deflate_symbols.h"

namespace harvolin {
namespace {

using deflate_symbols::distance_symbol;
using deflate_format::kFirstLengthSymbol;
using deflate_format::kMaxMatchLength;
using deflate_format::kMinMatchLength;
using deflate_symbols::kLengthIndex;

/// A copy asked for: `length` bytes from `distance` back.
struct CopyAsked {
  std::size_t length;
  std::uint32_t distance;
};

struct CopiesCase {
  const char* name;
  std::vector<CopyAsked> copies;  ///< asked one after another, a literal first
  std::size_t expected_steps;     ///< copy steps they come out as
};

void PrintTo(const CopiesCase& test_case, std::ostream* out) { *out << test_case.name; }

class DeflateTokensCopies : public testing::TestWithParam<CopiesCase> {};

/// Every copy asked for comes out as steps of 3 to 258 bytes that cover it
/// exactly, merged into the copy before when it goes on from the same
/// distance, and the counts are those of the steps as they stand.
TEST_P(DeflateTokensCopies, StepsCoverTheCopiesAndCountsFollowThem) {
  const CopiesCase& test_case = GetParam();
  DeflateTokens tokens(4096);
  tokens.clear();
  tokens.add_literal('x');
  std::size_t asked_bytes = 0;
  for (const CopyAsked& copy : test_case.copies) {
    tokens.add_copies(copy.length, copy.distance);
    asked_bytes += copy.length;
  }
  const std::uint8_t text[] = {'a', 'b', 'a'};
  tokens.add_literals(text, sizeof text);

  std::array<std::uint32_t, deflate_format::kLiteralLengthSymbols> literal_lengths{};
  std::array<std::uint32_t, deflate_format::kDistanceSymbols> distances{};
  std::size_t copy_steps = 0;
  std::size_t copied_bytes = 0;
  for (const DeflateToken& step : tokens.steps()) {
    if (step.distance == 0) {
      ++literal_lengths[step.value];
      continue;
    }
    ASSERT_GE(step.value, kMinMatchLength);
    ASSERT_LE(step.value, kMaxMatchLength);
    ++copy_steps;
    copied_bytes += step.value;
    ++literal_lengths[kFirstLengthSymbol + kLengthIndex[step.value]];
    ++distances[static_cast<std::size_t>(distance_symbol(step.distance))];
  }
  EXPECT_EQ(copied_bytes, asked_bytes);
  EXPECT_EQ(copy_steps, test_case.expected_steps);
  EXPECT_EQ(tokens.literal_length_counts(), literal_lengths);
  EXPECT_EQ(tokens.distance_counts(), distances);
  EXPECT_EQ(literal_lengths['a'], 2u);
  EXPECT_EQ(literal_lengths['x'], 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeflateTokensCopies,
    testing::Values(
        CopiesCase{"Shortest", {{3, 1}}, 1},
        CopiesCase{"Longest", {{258, 32768}}, 1},
        CopiesCase{"OneByteTooLongForOneStep", {{259, 400}}, 2},
        CopiesCase{"TwoLongestAndOneShortest", {{519, 400}}, 3},
        CopiesCase{"GoesOnFromTheSameDistance", {{10, 400}, {20, 400}}, 1},
        CopiesCase{"GoesOnPastTheLongest", {{250, 400}, {20, 400}}, 2},
        // 257 + 1 would leave 2 bytes, too few for a copy: a step of its own.
        CopiesCase{"GoesOnButWouldLeaveTooFew", {{257, 400}, {3, 400}}, 2},
        CopiesCase{"FromAnotherDistance", {{10, 400}, {20, 23}}, 2},
        CopiesCase{"LongRunFromOneDistance", {{100, 7}, {1000, 7}, {5, 7}}, 5}),
    [](const testing::TestParamInfo<CopiesCase>& info) { return std::string(info.param.name); });

/// A new block starts with no steps and every count back at 0.
TEST(DeflateTokens, ClearStartsAfresh) {
  DeflateTokens tokens(16);
  tokens.clear();
  tokens.add_literal('a');
  tokens.add_copies(5, 1);
  tokens.clear();
  EXPECT_TRUE(tokens.empty());
  EXPECT_TRUE(tokens.steps().empty());
  for (const std::uint32_t count : tokens.literal_length_counts()) EXPECT_EQ(count, 0u);
  for (const std::uint32_t count : tokens.distance_counts()) EXPECT_EQ(count, 0u);
  // Nothing to go on from: the next copy is a step of its own.
  tokens.add_copies(5, 1);
  EXPECT_EQ(tokens.steps().size(), 1u);
}

}  // namespace
}  // namespace harvolin
