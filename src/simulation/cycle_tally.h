#ifndef HARVOLIN_SIMULATION_CYCLE_TALLY_H_
#define HARVOLIN_SIMULATION_CYCLE_TALLY_H_

#include <array>
#include <cstdint>

#include "simulation/prize_table.h"
#include "simulation/random_engine.h"

namespace harvolin {

/// The outcome of one cycle: the winners of each category, the winnings and
/// the cycle's own profit (negative for a loss).
struct CycleTally {
  std::int64_t count1 = 0;    ///< 1等
  std::int64_t countzng = 0;  ///< 前後賞
  std::int64_t countkt = 0;   ///< 組違い賞
  std::int64_t count2 = 0;    ///< 2等
  std::int64_t count3 = 0;    ///< 3等
  std::int64_t count4 = 0;    ///< 4等
  std::int64_t count5 = 0;    ///< 5等
  std::int64_t count6 = 0;    ///< 6等
  std::int64_t countbns = 0;  ///< 夏祭り賞
  Yen sumc = 0;               ///< winnings: sum of count x amount
  Yen profit = 0;             ///< sumc - kazu x kTicketPrice

  /// The count of one category.
  std::int64_t count(PrizeCategory category) const;
  /// The nine counts in board order.
  std::array<std::int64_t, kPrizeCategoryCount> counts() const;
  /// Sets the nine counts from `counts`, given in board order.
  void set_counts(const std::array<std::int64_t, kPrizeCategoryCount>& counts);

  bool operator==(const CycleTally&) const = default;
};

/// The cost of one cycle of `kazu` tickets, kazu x kTicketPrice (negative for a
/// negative `kazu`). Throws std::overflow_error when it does not fit in 64 bits.
Yen cycle_cost(std::int64_t kazu);

/// Draws `kazu` tickets with repetition, uniformly from
/// [kFirstTicket, kTicketEnd), and tallies them.
/// Throws std::invalid_argument when `kazu` is negative, and
/// std::overflow_error when the cost or the winnings do not fit in 64 bits.
CycleTally tally_cycle(std::int64_t kazu, RandomEngine& engine);

}  // namespace harvolin

#endif  // HARVOLIN_SIMULATION_CYCLE_TALLY_H_
