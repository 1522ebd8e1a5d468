#include "simulation/ticket_draw.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <string>

#include <boost/random/binomial_distribution.hpp>

namespace harvolin::ticket_draw {
namespace {

/// Every PrizeSet a value can take, 9 bits.
constexpr std::size_t kPrizeSetValues = std::size_t{1} << kPrizeCategoryCount;

/// How many tickets win each PrizeSet: every ending's class counted once
/// for each group, or its tickets classified group by group where the
/// group may matter.
std::array<std::int64_t, kPrizeSetValues> tickets_per_prize_set() {
  constexpr std::int64_t kGroups = kGroupEnd - kFirstGroup;
  std::array<std::int64_t, kPrizeSetValues> tickets_per_set{};
  for (std::int64_t ending = 0; ending < kEndingCount; ++ending) {
    if (!prizes_depend_on_group(static_cast<std::uint32_t>(ending))) {
      tickets_per_set[classify(kFirstTicket + ending)] += kGroups;
      continue;
    }
    for (std::int64_t group = kFirstGroup; group < kGroupEnd; ++group) {
      ++tickets_per_set[classify(group * kEndingCount + ending)];
    }
  }
  return tickets_per_set;
}

[[noreturn]] void throw_winnings_overflow() {
  throw std::overflow_error(
      "The winnings of this cycle exceed " +
      std::to_string(std::numeric_limits<Yen>::max()) +
      " yen, the largest amount this program can hold.");
}

Yen checked_add(Yen a, Yen b) {
  Yen sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) throw_winnings_overflow();
  return sum;
}

Yen checked_mul(std::int64_t count, Yen amount) {
  Yen product = 0;
  if (__builtin_mul_overflow(count, amount, &product)) throw_winnings_overflow();
  return product;
}

}  // namespace

TicketClassTable build_ticket_classes() {
  const auto tickets_per_set = tickets_per_prize_set();
  TicketClassTable table;
  for (std::size_t set = 0; set < kPrizeSetValues; ++set) {
    if (tickets_per_set[set] == 0) continue;
    if (table.class_count == kMaxTicketClasses) {
      throw std::logic_error("The prize rules split the tickets into more than " +
                             std::to_string(kMaxTicketClasses) + " classes.");
    }
    table.classes[table.class_count++] = {static_cast<PrizeSet>(set),
                                          tickets_per_set[set]};
  }
  // Rarest first; the no-prize class, by far the largest, ends the table.
  std::stable_sort(table.classes.begin(),
                   table.classes.begin() + table.class_count,
                   [](const TicketClass& a, const TicketClass& b) {
                     return a.size < b.size;
                   });
  return table;
}

std::span<const TicketClass> ticket_classes() {
  static const TicketClassTable table = build_ticket_classes();
  return table.view();
}

std::int64_t draw_binomial(std::int64_t n, double p, RandomEngine& engine) {
  boost::random::binomial_distribution<std::int64_t, double> binomial(n, p);
  return binomial(engine);
}

ClassCounts count_classes(std::int64_t kazu, RandomEngine& engine,
                          std::span<const TicketClass> classes) {
  ClassSamplers samplers;
  return count_classes(kazu, engine, classes, samplers);
}

ClassCounts count_classes(std::int64_t kazu, RandomEngine& engine,
                          std::span<const TicketClass> classes, ClassSamplers& samplers) {
  std::int64_t tickets_left = 0;
  for (const TicketClass& ticket_class : classes) tickets_left += ticket_class.size;

  ClassCounts counts{};
  std::int64_t draws_left = kazu;
  // Each class in turn takes Bin(draws left, its share of the tickets not yet
  // passed); the last class takes what remains.
  const std::size_t last = classes.size() - 1;
  for (std::size_t k = 0; k < last && draws_left > 0; ++k) {
    const double share = static_cast<double>(classes[k].size) /
                         static_cast<double>(tickets_left);
    counts[k] = samplers[k].draw(draws_left, share, engine);
    draws_left -= counts[k];
    tickets_left -= classes[k].size;
  }
  counts[last] += draws_left;
  return counts;
}

CycleTally tally_from_class_counts(const ClassCounts& counts,
                                   std::span<const TicketClass> classes,
                                   std::int64_t kazu) {
  CycleTally tally;
  for (std::size_t k = 0; k < classes.size(); ++k) {
    for (PrizeSet rest = classes[k].prizes; rest != 0; rest &= rest - 1) {
      tally.counts[static_cast<std::size_t>(std::countr_zero(rest))] += counts[k];
    }
  }
  for (const PrizeInfo& prize : prize_table()) {
    tally.sumc = checked_add(
        tally.sumc, checked_mul(tally.count(prize.category), prize.amount));
  }
  if (__builtin_sub_overflow(tally.sumc, cycle_cost(kazu), &tally.profit)) {
    throw std::overflow_error(
        "The profit of this cycle leaves the range of amounts this program "
        "can hold.");
  }
  return tally;
}

}  // namespace harvolin::ticket_draw
