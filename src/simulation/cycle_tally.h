#ifndef HARVOLIN_SIMULATION_CYCLE_TALLY_H_
#define HARVOLIN_SIMULATION_CYCLE_TALLY_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "simulation/prize_table.h"

namespace harvolin {

/// The outcome of one cycle: the winners of each category, the winnings and
/// the cycle's own profit (negative for a loss).
struct CycleTally {
  /// Winners per category in board order: count1, countzng, countkt, count2,
  /// count3, count4, count5, count6, countbns (prize_table() names each).
  std::array<std::int64_t, kPrizeCategoryCount> counts{};
  Yen sumc = 0;    ///< winnings: the sum of count x amount
  Yen profit = 0;  ///< sumc - kazu x kTicketPrice

  /// The count of one category.
  std::int64_t& count(PrizeCategory category) {
    return counts[static_cast<std::size_t>(category)];
  }
  std::int64_t count(PrizeCategory category) const {
    return counts[static_cast<std::size_t>(category)];
  }

  bool operator==(const CycleTally&) const = default;
};

/// The cost of one cycle of `kazu` tickets, kazu x kTicketPrice (negative for a
/// negative `kazu`). Throws std::overflow_error when it does not fit in a Yen.
Yen cycle_cost(std::int64_t kazu);

}  // namespace harvolin

#endif  // HARVOLIN_SIMULATION_CYCLE_TALLY_H_
