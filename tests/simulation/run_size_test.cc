/*
 * Pins down which pairs of cycle count and tickets per cycle are accepted, and with which
 * exception and message the others are refused. One test ties the ticket limit to the range of
 * Yen, a parameterised one runs a table of pairs through check_run_size, and the last covers
 * check_ticket_count, which knows no cycle count.
 */
#include "simulation/run_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace harvolin {
namespace {

/// Wide enough for any product of two 64-bit values (a GCC extension).
__extension__ typedef __int128 Wide;

// The ends of the 64-bit range are inputs that a check could itself overflow on: -kInt64Min and
// kInt64Max + 1 have no 64-bit value.
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

TEST(RunSize, LargestTicketCountIsTheLargestWhoseCostFits) {
  const Wide max_yen = std::numeric_limits<Yen>::max();
  EXPECT_EQ(kMaxKazu, 30744573456182586);
  EXPECT_LE(static_cast<Wide>(kMaxKazu) * kTicketPrice, max_yen);
  // Calculated in Wide because this product is past the largest Yen and would overflow there.
  EXPECT_GT(static_cast<Wide>(kMaxKazu + 1) * kTicketPrice, max_yen);
}

// kNegative stands for std::invalid_argument and kOutOfRange for std::out_of_range; an exception
// of another type escapes the handlers and fails the test.
enum class Verdict { kValid, kNegative, kOutOfRange };

struct RunSizeCase {
  // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  std::int64_t cycle;
  std::int64_t kazu;
  Verdict verdict;
  const char* message_part = "";  ///< what the refusal must say
};

class RunSizeTest : public ::testing::TestWithParam<RunSizeCase> {};

TEST_P(RunSizeTest, IsAcceptedOrRefusedWithAMessageThatSaysWhy) {
  const RunSizeCase& c = GetParam();
  try {
    check_run_size(c.cycle, c.kazu);
    EXPECT_EQ(c.verdict, Verdict::kValid) << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(c.verdict, Verdict::kNegative) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(c.verdict, Verdict::kOutOfRange) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
  }
}

// Both limits at once are valid, so each is checked by itself and the cost of all cycles together
// is not bounded here.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RunSizeTest,
    ::testing::Values(
        RunSizeCase{"Defaults", 300, 100, Verdict::kValid},
        RunSizeCase{"MostCyclesAndTickets", kMaxCycles, kMaxKazu, Verdict::kValid},
        RunSizeCase{"ZeroTickets", 5, 0, Verdict::kValid},
        RunSizeCase{"OneCycleTooMany", kMaxCycles + 1, 1, Verdict::kOutOfRange, "1048561"},
        RunSizeCase{"MostCyclesAnInt64Holds", kInt64Max, 1, Verdict::kOutOfRange, "cycles"},
        RunSizeCase{"OneTicketTooMany", 1, kMaxKazu + 1, Verdict::kOutOfRange,
                    "between 0 and 30744573456182586"},
        RunSizeCase{"NegativeTickets", 1, -1, Verdict::kNegative, "(got -1)"},
        RunSizeCase{"MostNegativeTickets", 1, kInt64Min, Verdict::kNegative, "negative"},
        // With no cycle to draw a negative count is shown, not drawn; its cost
        // must still fit.
        RunSizeCase{"NegativeTicketsWithoutCycles", 0, -7, Verdict::kValid},
        RunSizeCase{"MostNegativeTicketsWithoutCycles", -3, -kMaxKazu, Verdict::kValid},
        RunSizeCase{"NegativeCostBeyondRangeWithoutCycles", 0, -kMaxKazu - 1,
                    Verdict::kOutOfRange, "between -30744573456182586 and 30744573456182586"},
        RunSizeCase{"CostBeyondRangeWithoutCycles", kInt64Min, kMaxKazu + 1,
                    Verdict::kOutOfRange, "out of range"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a cycle count there is no exception for negative counts: -1 is refused here, though
// check_run_size accepts -7 with 0 cycles.
TEST(RunSize, TicketCountCheckRefusesNegativeAndOversizedCounts) {
  EXPECT_NO_THROW(check_ticket_count(0));
  EXPECT_NO_THROW(check_ticket_count(kMaxKazu));
  EXPECT_THROW(check_ticket_count(-1), std::invalid_argument);
  EXPECT_THROW(check_ticket_count(kMaxKazu + 1), std::out_of_range);
}

}  // namespace
}  // namespace harvolin
