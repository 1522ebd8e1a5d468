#ifndef HARVOLIN_SIMULATION_TICKET_DRAW_H_
#define HARVOLIN_SIMULATION_TICKET_DRAW_H_

// How a cycle's tickets are drawn and counted. Internal to the simulation
// library; tally_cycle() (cycle_draw.h) is its front, tests and benchmarks use the parts.
//
// A cycle does not draw its tickets one by one. The draw range splits into a
// few classes of tickets that win exactly the same prizes, and the cycle
// draws how many of its tickets fall into each class at once, from the
// multinomial distribution. That gives the counts the same distribution as
// drawing every ticket, at a cost that does not grow with the ticket count.
//
// What is exact and what is not: the class table is exact (it holds every
// ticket's own classification), and the chain of conditional binomials is
// exactly the multinomial distribution (so is drawing the rare classes
// together first and then splitting their count: the chain rule again).
// Each binomial is drawn by Boost.Random (inversion for small means, BTRD
// rejection otherwise), which is exact but for rounding: a class's share is
// a double (relative error below 1e-16), and from about 10^12 tickets a
// cycle the acceptance test of BTRD works near the limit of double
// precision, so about 10^-5 of its accept/reject decisions may differ from
// exact arithmetic. No effect of that is measurable in the mean or the
// variance of the counts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "simulation/binomial_sampler.h"
#include "simulation/cycle_tally.h"
#include "simulation/prize_table.h"
#include "simulation/random_engine.h"

namespace harvolin::ticket_draw {

/// All tickets of the draw range that win exactly the same set of categories.
struct TicketClass {
  PrizeSet prizes = 0;    ///< the categories every ticket of the class wins
  std::int64_t size = 0;  ///< how many tickets the class holds
};

/// Room for the ticket classes (the draw range has far fewer).
inline constexpr std::size_t kMaxTicketClasses = 16;

/// A table of ticket classes with room for kMaxTicketClasses.
struct TicketClassTable {
  std::array<TicketClass, kMaxTicketClasses> classes{};
  std::size_t class_count = 0;  ///< how many of `classes` are in use

  /// The classes in use, in table order.
  std::span<const TicketClass> view() const { return {classes.data(), class_count}; }
};

/// The ticket classes of the draw range, built afresh: rarest first, so the
/// class of tickets that win nothing, the largest, is last; of two classes
/// of one size, the one with the smaller PrizeSet value first. Their sizes
/// add up to kTicketCount. Each five-digit ending is classified once and
/// counted for every group, but where prizes_depend_on_group() says its
/// prizes may differ, its ticket of each group is classified. Throws
/// std::logic_error when the classes do not fit in the table.
TicketClassTable build_ticket_classes();

/// The table of build_ticket_classes(), built on first use and kept.
std::span<const TicketClass> ticket_classes();

/// Drawn tickets per class, in the order of the class table they belong to;
/// slots past the table's end stay 0.
using ClassCounts = std::array<std::int64_t, kMaxTicketClasses>;

/// One draw from the binomial distribution Bin(n, p) (Boost.Random's BTRD
/// and inversion samplers). Requires n >= 0 and 0 <= p <= 1.
std::int64_t draw_binomial(std::int64_t n, double p, RandomEngine& engine);

/// A class is rare when it holds less than this fraction of a table's
/// tickets (one in kRareClassDivisor): the rare classes at the head of a
/// table are drawn together, and split only when some of them are drawn.
inline constexpr std::int64_t kRareClassDivisor = 1000;

/// One binomial sampler per class of a table, in its order, and one for the
/// rare classes together, kept from one cycle to the next.
struct ClassSamplers {
  std::array<BinomialSampler, kMaxTicketClasses> classes;  ///< by class
  BinomialSampler rare;  ///< the rare classes at the table's head together
};

/// Draws how many of `kazu` tickets fall into each class of `classes` at
/// once, from the multinomial distribution, as a chain of conditional
/// binomials. The probability of a class is its size over the sum of all
/// sizes. Where two or more classes at the table's head are rare, the chain
/// first draws how many tickets fall into them together, and splits those
/// among them by the same chain, which is the same distribution. Requires
/// kazu >= 0 and a non-empty table.
ClassCounts count_classes(std::int64_t kazu, RandomEngine& engine,
                          std::span<const TicketClass> classes = ticket_classes());

/// The same draw with the classes' samplers of `samplers`, which keep their
/// set-up for the next cycle of the same `kazu` and `classes`.
ClassCounts count_classes(std::int64_t kazu, RandomEngine& engine,
                          std::span<const TicketClass> classes, ClassSamplers& samplers);

/// The tally of `kazu` tickets counted per class of `classes`. Throws
/// std::overflow_error when the winnings or the profit leave the Yen range.
CycleTally tally_from_class_counts(const ClassCounts& counts,
                                   std::span<const TicketClass> classes,
                                   std::int64_t kazu);

}  // namespace harvolin::ticket_draw

#endif  // HARVOLIN_SIMULATION_TICKET_DRAW_H_
