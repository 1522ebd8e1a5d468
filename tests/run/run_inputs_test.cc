#include "run/run_inputs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "simulation/run_size.h"

namespace harvolin {
namespace {

constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
using Problem = EntryRefusal::Problem;

/// What a run must say of one refused text.
struct Refused {
  const char* name;
  RunEntry entry;
  std::string text;
  std::int64_t cycle;  ///< the cycles read before the tickets (tickets only)
  Problem problem;
  std::int64_t lowest;  ///< the range the refusal must name
  std::int64_t highest;
};

/// Reads `c.text` as its entry would be read in a run; fails the test when
/// the text is accepted.
EntryRefusal refusal_of(const Refused& c) {
  try {
    if (c.entry == RunEntry::kCycles) {
      (void)read_cycle_count(c.text);
    } else {
      (void)read_ticket_count(c.text, c.cycle);
    }
  } catch (const EntryRefusal& refusal) {
    return refusal;
  }
  throw std::logic_error(std::string(c.name) + ": the text was accepted");
}

TEST(RunInputs, EveryRefusalOfANumberNamesTheRangeTheRunAccepts) {
  const std::string beyond = "99999999999999999999";
  const Refused cases[] = {
      // The cycles: any number up to what the sheet holds.
      {"cycles above", RunEntry::kCycles, "1048562", 0, Problem::kOutOfRange, kMin64, kMaxCycles},
      {"cycles beyond 64 bits", RunEntry::kCycles, beyond, 0, Problem::kOutOfRange, kMin64,
       kMaxCycles},
      {"cycles beyond 64 bits below", RunEntry::kCycles, "-" + beyond, 0, Problem::kOutOfRange,
       kMin64, kMaxCycles},
      // The tickets with a cycle to draw: 0 up to the most whose cost fits.
      {"tickets negative", RunEntry::kTickets, "-5", 300, Problem::kNegative, 0, kMaxKazu},
      {"tickets above", RunEntry::kTickets, std::to_string(kMaxKazu + 1), 300,
       Problem::kOutOfRange, 0, kMaxKazu},
      {"tickets beyond 64 bits", RunEntry::kTickets, beyond, 300, Problem::kOutOfRange, 0,
       kMaxKazu},
      {"tickets beyond 64 bits below", RunEntry::kTickets, "-" + beyond, 300, Problem::kNegative,
       0, kMaxKazu},
      // The tickets with no cycle to draw: the cost shown must fit either way.
      {"no cycles, tickets above", RunEntry::kTickets, std::to_string(kMaxKazu + 1), 0,
       Problem::kOutOfRange, -kMaxKazu, kMaxKazu},
      {"no cycles, tickets below", RunEntry::kTickets, std::to_string(-kMaxKazu - 1), -3,
       Problem::kOutOfRange, -kMaxKazu, kMaxKazu},
      {"no cycles, tickets beyond 64 bits", RunEntry::kTickets, beyond, 0, Problem::kOutOfRange,
       -kMaxKazu, kMaxKazu},
      {"no cycles, tickets beyond 64 bits below", RunEntry::kTickets, "-" + beyond, 0,
       Problem::kOutOfRange, -kMaxKazu, kMaxKazu},
  };
  for (const Refused& c : cases) {
    const EntryRefusal refusal = refusal_of(c);
    EXPECT_EQ(refusal.entry(), c.entry) << c.name;
    EXPECT_EQ(refusal.problem(), c.problem) << c.name;
    EXPECT_EQ(refusal.text(), c.text) << c.name;
    EXPECT_EQ(refusal.lowest(), c.lowest) << c.name;
    EXPECT_EQ(refusal.highest(), c.highest) << c.name;
    const std::string message = refusal.what();
    const std::string range =
        "between " + std::to_string(c.lowest) + " and " + std::to_string(c.highest);
    EXPECT_NE(message.find(range), std::string::npos) << c.name << ": " << message;
    EXPECT_NE(message.find("\"" + c.text + "\""), std::string::npos) << c.name << ": " << message;
    // No other range, such as the 64-bit one, may be named.
    EXPECT_EQ(message.find("9223372036854775807"), std::string::npos) << c.name << ": " << message;
  }
}

TEST(RunInputs, TheEdgesOfEachRangeAreAccepted) {
  EXPECT_EQ(read_cycle_count(std::to_string(kMaxCycles)), kMaxCycles);
  EXPECT_EQ(read_cycle_count("-9223372036854775808"), kMin64);
  EXPECT_EQ(read_ticket_count("0", 1), 0);
  EXPECT_EQ(read_ticket_count(std::to_string(kMaxKazu), 1), kMaxKazu);
  EXPECT_EQ(read_ticket_count(std::to_string(-kMaxKazu), 0), -kMaxKazu);
  EXPECT_EQ(read_ticket_count("-5", 0), -5);
}

TEST(RunInputs, ATextThatIsNoNumberIsRefusedAsSuchForItsEntry) {
  const Refused cases[] = {
      {"letters in the cycles", RunEntry::kCycles, "abc", 0, Problem::kNotWholeNumber, 0, 0},
      {"a hidden character in the cycles", RunEntry::kCycles, "3\u200b00", 0,
       Problem::kNotWholeNumber, 0, 0},
      {"a fraction in the tickets", RunEntry::kTickets, "3.5", 300, Problem::kNotWholeNumber, 0,
       0},
  };
  for (const Refused& c : cases) {
    const EntryRefusal refusal = refusal_of(c);
    EXPECT_EQ(refusal.entry(), c.entry) << c.name;
    EXPECT_EQ(refusal.problem(), c.problem) << c.name;
    EXPECT_NE(std::string(refusal.what()).find("is not a whole number"), std::string::npos)
        << c.name;
  }
  // The hidden character shows in the quote, so that the refusal does not
  // look like one of "300".
  EXPECT_NE(std::string(refusal_of(cases[1]).what()).find("\"3\\u200b00\""), std::string::npos);
}

}  // namespace
}  // namespace harvolin
