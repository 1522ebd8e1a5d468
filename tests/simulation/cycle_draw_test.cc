#include "simulation/cycle_draw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "literal_draw.h"
#include "simulation/run_size.h"
#include "simulation/ticket_draw.h"

namespace harvolin {
namespace {

/// Wide enough for any product of two 64-bit values (a GCC extension).
__extension__ typedef __int128 Wide;

/// The program's tally and the ticket-by-ticket reference; both must refuse and
/// accept the same counts.
using TallyFunction = CycleTally (*)(std::int64_t, RandomEngine&);
struct NamedTally {
  const char* name;
  TallyFunction tally;
};
const NamedTally kTallies[] = {
    {"tally_cycle", &tally_cycle},
    {"tally_literal", &test::tally_literal},
};

TEST(TallyCycle, RefusesANegativeTicketCount) {
  for (const NamedTally& method : kTallies) {
    SCOPED_TRACE(method.name);
    RandomEngine engine(1);
    for (std::int64_t kazu : {std::int64_t{-1}, std::int64_t{-5},
                              std::numeric_limits<std::int64_t>::min()}) {
      try {
        method.tally(kazu, engine);
        ADD_FAILURE() << "no failure for " << kazu;
      } catch (const std::invalid_argument& failure) {
        EXPECT_NE(std::string(failure.what()).find("(got " + std::to_string(kazu) + ")"),
                  std::string::npos)
            << failure.what();
      }
    }
  }
}

TEST(TallyCycle, ZeroTicketsDrawNothingAndWinNothing) {
  for (const NamedTally& method : kTallies) {
    SCOPED_TRACE(method.name);
    RandomEngine engine(2);
    const RandomEngine before = engine;
    EXPECT_EQ(method.tally(0, engine), CycleTally{});
    EXPECT_EQ(engine, before);
  }
}

TEST(TallyCycle, LargestTicketCountIsTheLargestWhoseCostFits) {
  const Wide max_yen = std::numeric_limits<Yen>::max();
  EXPECT_LE(static_cast<Wide>(kMaxKazu) * kTicketPrice, max_yen);
  EXPECT_GT(static_cast<Wide>(kMaxKazu + 1) * kTicketPrice, max_yen);
}

TEST(TallyCycle, RefusesTicketCountsWhoseCostOverflows) {
  for (const NamedTally& method : kTallies) {
    SCOPED_TRACE(method.name);
    RandomEngine engine(3);
    const RandomEngine before = engine;
    for (std::int64_t kazu : {kMaxKazu + 1, std::numeric_limits<std::int64_t>::max()}) {
      EXPECT_THROW(method.tally(kazu, engine), std::out_of_range) << kazu;
    }
    EXPECT_EQ(engine, before);
  }
}

TEST(TallyCycle, TalliesTheLargestTicketCountAtOnce) {
  RandomEngine engine(4);
  CycleTally tally;
  ASSERT_NO_THROW(tally = tally_cycle(kMaxKazu, engine));
  // About one ticket in ten wins the sixth prize.
  EXPECT_GT(tally.count(PrizeCategory::kSixth), kMaxKazu / 11);
  EXPECT_LT(tally.count(PrizeCategory::kSixth), kMaxKazu / 9);
  EXPECT_EQ(static_cast<Wide>(tally.profit),
            static_cast<Wide>(tally.sumc) - static_cast<Wide>(kMaxKazu) * kTicketPrice);
}

/// The winnings recomputed from the counts, wide enough never to wrap.
Wide winnings_of(const CycleTally& tally) {
  Wide total = 0;
  for (const PrizeInfo& prize : prize_table()) {
    total += static_cast<Wide>(tally.count(prize.category)) * prize.amount;
  }
  return total;
}

TEST(TallyCycle, WinningsAndProfitFollowFromTheCounts) {
  RandomEngine engine(5);
  for (std::int64_t kazu : {std::int64_t{1}, std::int64_t{63}, std::int64_t{64},
                            std::int64_t{100}, std::int64_t{100000},
                            std::int64_t{1000000000000}}) {
    SCOPED_TRACE(kazu);
    for (int cycle = 0; cycle < 20; ++cycle) {
      const CycleTally tally = tally_cycle(kazu, engine);
      EXPECT_EQ(static_cast<Wide>(tally.sumc), winnings_of(tally));
      EXPECT_EQ(tally.profit, tally.sumc - kazu * kTicketPrice);
      for (const PrizeInfo& prize : prize_table()) {
        EXPECT_GE(tally.count(prize.category), 0);
        EXPECT_LE(tally.count(prize.category), kazu);
      }
    }
  }
}

TEST(TallyCycle, ACycleOfTicketsThatWinNothingLosesTheirPrice) {
  // Tickets that win nothing, counted as a cycle of 100.
  const auto classes = ticket_draw::ticket_classes();
  ticket_draw::ClassCounts counts{};
  counts[classes.size() - 1] = 100;
  ASSERT_EQ(classes.back().prizes, 0);
  const CycleTally tally = ticket_draw::tally_from_class_counts(counts, classes, 100);
  EXPECT_EQ(tally.sumc, 0);
  EXPECT_EQ(tally.profit, -30000);
  EXPECT_EQ(winnings_of(tally), 0);
}

TEST(TallyCycle, WinningsBeyondTheYenRangeFailInsteadOfWrapping) {
  const auto classes = ticket_draw::ticket_classes();
  std::size_t first_prize_class = classes.size();
  for (std::size_t k = 0; k < classes.size(); ++k) {
    if (classes[k].prizes == prize_bit(PrizeCategory::kFirst)) first_prize_class = k;
  }
  ASSERT_LT(first_prize_class, classes.size());

  // 18,446,744,074 first prizes pay just over 2^63 yen; one fewer than that
  // pays just under it.
  const std::int64_t fitting = std::numeric_limits<Yen>::max() / 500000000;
  ticket_draw::ClassCounts counts{};
  counts[first_prize_class] = fitting;
  const CycleTally tally = ticket_draw::tally_from_class_counts(counts, classes, fitting);
  EXPECT_EQ(static_cast<Wide>(tally.sumc), winnings_of(tally));

  counts[first_prize_class] = fitting + 1;
  EXPECT_THROW(ticket_draw::tally_from_class_counts(counts, classes, fitting + 1),
               std::overflow_error);

  // The sum of several amounts overflows even though each product fits.
  ticket_draw::ClassCounts mixed{};
  mixed[first_prize_class] = fitting;
  for (std::size_t k = 0; k < classes.size(); ++k) {
    if (classes[k].prizes == prize_bit(PrizeCategory::kAdjacentNumber)) {
      mixed[k] = fitting;
    }
  }
  EXPECT_THROW(ticket_draw::tally_from_class_counts(mixed, classes, 2 * fitting),
               std::overflow_error);
}

TEST(TallyLiteral, CountsWhatClassifyingTheSameTicketsGives) {
  // The class counts of the reference, turned into a tally by the program's
  // tally_from_class_counts(), must give each category its own winners.
  for (std::int64_t kazu : {std::int64_t{1}, std::int64_t{300}, std::int64_t{2000001}}) {
    SCOPED_TRACE(kazu);
    RandomEngine tally_engine(6 + static_cast<std::uint64_t>(kazu));
    RandomEngine replay_engine = tally_engine;

    const CycleTally tally = test::tally_literal(kazu, tally_engine);

    std::int64_t expected[kPrizeCategoryCount] = {};
    for (std::int64_t i = 0; i < kazu; ++i) {
      const PrizeSet prizes = classify(test::draw_ticket(replay_engine));
      for (std::size_t c = 0; c < kPrizeCategoryCount; ++c) {
        if (prizes & prize_bit(static_cast<PrizeCategory>(c))) ++expected[c];
      }
    }
    for (std::size_t c = 0; c < kPrizeCategoryCount; ++c) {
      EXPECT_EQ(tally.count(static_cast<PrizeCategory>(c)), expected[c])
          << prize_table()[c].counter;
    }
    EXPECT_EQ(tally_engine, replay_engine);  // the same number of draws
  }
}

TEST(TallyCycle, DrawsPerTicketClass) {
  for (std::int64_t kazu : {std::int64_t{1}, std::int64_t{100}, std::int64_t{1000000}}) {
    SCOPED_TRACE(kazu);
    RandomEngine cycle_engine(8);
    RandomEngine class_engine(8);
    const auto classes = ticket_draw::ticket_classes();
    EXPECT_EQ(tally_cycle(kazu, cycle_engine),
              ticket_draw::tally_from_class_counts(
                  ticket_draw::count_classes(kazu, class_engine, classes), classes, kazu));
    EXPECT_EQ(cycle_engine, class_engine);
  }
}

TEST(CycleDraw, DrawsCycleAfterCycleWhatTallyCycleDrawsAfresh) {
  // Samplers kept from cycle to cycle must draw bit for bit what samplers set
  // up anew for every cycle draw: for ticket counts where the rarer classes
  // are seldom hit (their n stays, the kept sampler serves) and often hit
  // (n changes, the sampler is set up again), on the inversion and on the
  // rejection path.
  for (const std::int64_t kazu : {std::int64_t{1}, std::int64_t{100}, std::int64_t{3000},
                                  std::int64_t{1000000}, std::int64_t{1000000000000}, kMaxKazu}) {
    SCOPED_TRACE(kazu);
    RandomEngine kept_engine(20261215 + static_cast<std::uint64_t>(kazu % 1000));
    RandomEngine fresh_engine = kept_engine;
    CycleDraw draw(kazu);
    for (int cycle = 0; cycle < 3000; ++cycle) {
      ASSERT_EQ(draw.next(kept_engine), tally_cycle(kazu, fresh_engine)) << "cycle " << cycle;
    }
    EXPECT_EQ(kept_engine, fresh_engine);
  }
}

TEST(CycleDraw, RefusesWhatTallyCycleRefusesWhenItDraws) {
  RandomEngine engine(9);
  const RandomEngine before = engine;
  CycleDraw negative(-1);
  EXPECT_THROW(negative.next(engine), std::invalid_argument);
  CycleDraw too_many(kMaxKazu + 1);
  EXPECT_THROW(too_many.next(engine), std::out_of_range);
  EXPECT_EQ(engine, before);
}

}  // namespace
}  // namespace harvolin
