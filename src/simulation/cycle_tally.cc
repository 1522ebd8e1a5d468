#include "simulation/cycle_tally.h"

#include <stdexcept>
#include <string>

#include "simulation/ticket_draw.h"

namespace harvolin {

std::int64_t CycleTally::count(PrizeCategory category) const {
  switch (category) {
    case PrizeCategory::kFirst: return count1;
    case PrizeCategory::kAdjacentNumber: return countzng;
    case PrizeCategory::kDifferentGroup: return countkt;
    case PrizeCategory::kSecond: return count2;
    case PrizeCategory::kThird: return count3;
    case PrizeCategory::kFourth: return count4;
    case PrizeCategory::kFifth: return count5;
    case PrizeCategory::kSixth: return count6;
    case PrizeCategory::kSummerFestival: return countbns;
  }
  return 0;
}

Yen cycle_cost(std::int64_t kazu) {
  Yen cost = 0;
  if (__builtin_mul_overflow(kazu, kTicketPrice, &cost)) {
    throw std::overflow_error(
        "The number of tickets per cycle " + std::to_string(kazu) +
        " is too large: one cycle would cost more than this program can count. "
        "The most is " + std::to_string(ticket_draw::kMaxKazu) + " tickets.");
  }
  return cost;
}

CycleTally tally_cycle(std::int64_t kazu, RandomEngine& engine) {
  // Both methods give the same distribution of tallies; the cheaper one wins.
  if (kazu < ticket_draw::kLiteralCrossover) {
    return ticket_draw::tally_literal(kazu, engine);
  }
  return ticket_draw::tally_aggregated(kazu, engine);
}

}  // namespace harvolin
