#ifndef HARVOLIN_SIMULATION_TICKET_DRAW_H_
#define HARVOLIN_SIMULATION_TICKET_DRAW_H_

// The two ways a cycle's tickets are drawn and counted. Internal to the
// simulation library; tally_cycle() picks one, tests and benchmarks use both.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "simulation/cycle_tally.h"
#include "simulation/prize_table.h"
#include "simulation/random_engine.h"

namespace harvolin::ticket_draw {

/// Below this many tickets a cycle draws every ticket (the literal method);
/// from it on, it draws how many tickets fall into each ticket class (the
/// aggregated method). Taken from the measured cost of both in
/// bench/cycle_tally_bench.cc: they break even near 500 tickets.
inline constexpr std::int64_t kLiteralCrossover = 512;

/// The largest ticket count whose cost, kazu x kTicketPrice, fits in a Yen.
inline constexpr std::int64_t kMaxKazu =
    std::numeric_limits<Yen>::max() / kTicketPrice;

/// All tickets of the draw range that win exactly the same set of categories.
struct TicketClass {
  PrizeSet prizes = 0;    ///< the categories every ticket of the class wins
  std::int64_t size = 0;  ///< how many tickets the class holds
};

/// Room for the ticket classes (the draw range has far fewer).
inline constexpr std::size_t kMaxTicketClasses = 16;

/// The ticket classes of the draw range, rarest first, so the class of
/// tickets that win nothing, the largest, is last. Their sizes add up to
/// kTicketCount. Worked out on first use by classifying every ticket.
std::span<const TicketClass> ticket_classes();

/// Drawn tickets per class, in the order of the class table they belong to;
/// slots past the table's end stay 0.
using ClassCounts = std::array<std::int64_t, kMaxTicketClasses>;

/// A 128-bit product of two 64-bit words (a GCC and Clang extension).
__extension__ typedef unsigned __int128 WideProduct;

/// One ticket, uniform over [kFirstTicket, kTicketEnd): an unbiased bounded
/// draw (multiply-shift with rejection of the short first interval).
inline Ticket draw_ticket(RandomEngine& engine) {
  static_assert(RandomEngine::min() == 0 &&
                RandomEngine::max() == std::numeric_limits<std::uint64_t>::max());
  constexpr auto kRange = static_cast<std::uint64_t>(kTicketCount);
  WideProduct product = static_cast<WideProduct>(engine()) * kRange;
  auto low = static_cast<std::uint64_t>(product);
  if (low < kRange) {
    // 2^64 mod kRange values of the low word would favour some results;
    // draw again while in them.
    constexpr std::uint64_t kThreshold = (0 - kRange) % kRange;
    while (low < kThreshold) {
      product = static_cast<WideProduct>(engine()) * kRange;
      low = static_cast<std::uint64_t>(product);
    }
  }
  return kFirstTicket + static_cast<Ticket>(product >> 64);
}

/// One draw from the binomial distribution Bin(n, p), exact (Boost.Random's
/// BTRD and inversion samplers). Requires n >= 0 and 0 <= p <= 1.
std::int64_t draw_binomial(std::int64_t n, double p, RandomEngine& engine);

/// Draws `kazu` tickets one by one, classifies each and counts them per
/// class of ticket_classes(). Requires kazu >= 0.
ClassCounts count_classes_literal(std::int64_t kazu, RandomEngine& engine);

/// Draws how many of `kazu` tickets fall into each class of `classes` at
/// once, from the multinomial distribution, as a chain of conditional
/// binomials. The probability of a class is its size over the sum of all
/// sizes. Requires kazu >= 0 and a non-empty table.
ClassCounts count_classes_aggregated(
    std::int64_t kazu, RandomEngine& engine,
    std::span<const TicketClass> classes = ticket_classes());

/// The tally of `kazu` tickets counted per class of `classes`. Throws
/// std::overflow_error when the winnings or the profit leave the Yen range.
CycleTally tally_from_class_counts(const ClassCounts& counts,
                                   std::span<const TicketClass> classes,
                                   std::int64_t kazu);

/// Refuses a ticket count that no cycle can have: std::invalid_argument when
/// negative, std::overflow_error when its cost does not fit in a Yen.
void check_ticket_count(std::int64_t kazu);

/// A cycle drawn ticket by ticket. Same failures as tally_cycle().
CycleTally tally_literal(std::int64_t kazu, RandomEngine& engine);

/// A cycle drawn per ticket class. Same failures as tally_cycle().
CycleTally tally_aggregated(std::int64_t kazu, RandomEngine& engine);

}  // namespace harvolin::ticket_draw

#endif  // HARVOLIN_SIMULATION_TICKET_DRAW_H_
