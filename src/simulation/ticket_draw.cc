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

/// The rare classes at the head of a table, and how many tickets they hold.
struct RareHead {
  std::size_t class_count = 0;
  std::int64_t tickets = 0;
};

/// The classes at the head of `classes` that each hold less than one in
/// kRareClassDivisor of its `all_tickets`, the last class never among them.
RareHead rare_head(std::span<const TicketClass> classes, std::int64_t all_tickets) {
  const std::int64_t rare_below = all_tickets / kRareClassDivisor;
  RareHead rare;
  while (rare.class_count + 1 < classes.size() && classes[rare.class_count].size < rare_below) {
    rare.tickets += classes[rare.class_count++].size;
  }
  return rare;
}

/// `tickets` as a share of `all_tickets`.
double share_of(std::int64_t tickets, std::int64_t all_tickets) {
  return static_cast<double>(tickets) / static_cast<double>(all_tickets);
}

/// Splits `draws` among `classes`, which hold `tickets` together, from the
/// multinomial distribution: each class in turn takes Bin(draws left, its
/// share of the tickets not yet passed), drawn by its sampler of `samplers`;
/// the last class takes what remains. Counts go to `counts`, by class.
void draw_chain(std::span<const TicketClass> classes, std::int64_t draws, std::int64_t tickets,
                RandomEngine& engine, std::span<BinomialSampler> samplers,
                std::span<std::int64_t> counts) {
  const std::size_t last = classes.size() - 1;
  for (std::size_t k = 0; k < last && draws > 0; ++k) {
    counts[k] = samplers[k].draw(draws, share_of(classes[k].size, tickets), engine);
    draws -= counts[k];
    tickets -= classes[k].size;
  }
  counts[last] = draws;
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
  const RareHead rare = rare_head(classes, tickets_left);
  std::size_t first_common = 0;
  if (rare.class_count >= 2) {
    // The rare classes together take Bin(kazu, their share), then split it.
    const std::int64_t rare_draws =
        draws_left > 0 ? samplers.rare.draw(draws_left, share_of(rare.tickets, tickets_left), engine)
                       : 0;
    draw_chain(classes.first(rare.class_count), rare_draws, rare.tickets, engine,
               samplers.classes, counts);
    draws_left -= rare_draws;
    tickets_left -= rare.tickets;
    first_common = rare.class_count;
  }
  draw_chain(classes.subspan(first_common), draws_left, tickets_left, engine,
             std::span(samplers.classes).subspan(first_common),
             std::span(counts).subspan(first_common));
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
