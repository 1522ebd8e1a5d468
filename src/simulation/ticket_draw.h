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
/// aggregated method). Where the two cost the same, as measured by
/// BM_LiteralCycle and BM_AggregatedCycle in bench/cycle_tally_bench.cc: the
/// literal method costs about 5 ns a ticket, the aggregated one about 340 ns
/// a cycle almost whatever its size, and they cross near 64 tickets.
inline constexpr std::int64_t kLiteralCrossover = 64;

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

/// The index in ticket_classes() of the class `ticket` belongs to, the way
/// the literal method finds it. `ticket` must lie in [kFirstTicket, kTicketEnd).
std::size_t ticket_class_index(Ticket ticket);

/// Drawn tickets per class, in the order of the class table they belong to;
/// slots past the table's end stay 0.
using ClassCounts = std::array<std::int64_t, kMaxTicketClasses>;

/// A 128-bit product of two 64-bit words (a GCC and Clang extension).
__extension__ typedef unsigned __int128 WideProduct;

/// A uniform whole number in [0, range), for 0 < range: the multiply-shift
/// bounded draw with rejection of the 2^64 mod range low words that would
/// favour some results, so it is exactly uniform.
template <std::uint64_t range>
inline std::uint64_t draw_below(RandomEngine& engine) {
  static_assert(RandomEngine::min() == 0 &&
                RandomEngine::max() == std::numeric_limits<std::uint64_t>::max());
  static_assert(range > 0);
  WideProduct product = static_cast<WideProduct>(engine()) * range;
  auto low = static_cast<std::uint64_t>(product);
  if (low < range) {
    constexpr std::uint64_t kThreshold = (0 - range) % range;
    while (low < kThreshold) {
      product = static_cast<WideProduct>(engine()) * range;
      low = static_cast<std::uint64_t>(product);
    }
  }
  return static_cast<std::uint64_t>(product >> 64);
}

/// One ticket, uniform over [kFirstTicket, kTicketEnd).
inline Ticket draw_ticket(RandomEngine& engine) {
  constexpr auto kRange = static_cast<std::uint64_t>(kTicketCount);
  return kFirstTicket + static_cast<Ticket>(draw_below<kRange>(engine));
}

/// Two tickets, each uniform over [kFirstTicket, kTicketEnd) and independent
/// of the other, from one engine output: a uniform number below
/// kTicketCount^2 (< 2^64) split into its two base-kTicketCount digits.
struct TicketPair {
  Ticket first;
  Ticket second;
};
inline TicketPair draw_ticket_pair(RandomEngine& engine) {
  constexpr auto kRange = static_cast<std::uint64_t>(kTicketCount);
  static_assert(kRange <= std::numeric_limits<std::uint64_t>::max() / kRange);
  const std::uint64_t both = draw_below<kRange * kRange>(engine);
  return {kFirstTicket + static_cast<Ticket>(both / kRange),
          kFirstTicket + static_cast<Ticket>(both % kRange)};
}

/// One draw from the binomial distribution Bin(n, p), exact (Boost.Random's
/// BTRD and inversion samplers). Requires n >= 0 and 0 <= p <= 1.
std::int64_t draw_binomial(std::int64_t n, double p, RandomEngine& engine);

/// Draws `kazu` tickets, two at a time with draw_ticket_pair() and an odd
/// last one with draw_ticket(), classifies each and counts them per class of
/// ticket_classes(). Requires kazu >= 0.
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
