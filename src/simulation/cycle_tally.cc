#include "simulation/cycle_tally.h"

#include <stdexcept>
#include <string>

#include "simulation/ticket_draw.h"

namespace harvolin {

std::array<std::int64_t, kPrizeCategoryCount> CycleTally::counts() const {
  return {count1, countzng, countkt, count2, count3, count4, count5, count6, countbns};
}

void CycleTally::set_counts(const std::array<std::int64_t, kPrizeCategoryCount>& counts) {
  count1 = counts[0];
  countzng = counts[1];
  countkt = counts[2];
  count2 = counts[3];
  count3 = counts[4];
  count4 = counts[5];
  count5 = counts[6];
  count6 = counts[7];
  countbns = counts[8];
}

std::int64_t CycleTally::count(PrizeCategory category) const {
  return counts()[static_cast<std::size_t>(category)];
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
