#include "simulation/ticket_draw.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/random/binomial_distribution.hpp>

namespace harvolin::ticket_draw {
namespace {

/// Every PrizeSet a value can take, 9 bits.
constexpr std::size_t kPrizeSetValues = std::size_t{1} << kPrizeCategoryCount;

/// The five-digit endings a ticket can have.
constexpr std::size_t kEndingCount = 100000;

/// In ClassTable::class_of_ending: the ending alone does not tell the class.
constexpr std::uint8_t kGroupDecides = 0xFF;

struct ClassTable {
  std::array<TicketClass, kMaxTicketClasses> classes{};
  std::size_t class_count = 0;
  /// Index into `classes` of each PrizeSet that occurs.
  std::array<std::uint8_t, kPrizeSetValues> index_of{};
  /// Index into `classes` shared by every ticket with this five-digit ending,
  /// or kGroupDecides where tickets of different groups differ.
  std::array<std::uint8_t, kEndingCount> class_of_ending{};
};

ClassTable build_class_table() {
  std::array<std::int64_t, kPrizeSetValues> tickets_per_set{};
  // The prizes of each ending as far as the walk has seen them agree.
  std::vector<PrizeSet> prizes_of_ending(kEndingCount);
  std::vector<bool> group_decides(kEndingCount);
  for (Ticket ticket = kFirstTicket; ticket < kTicketEnd; ++ticket) {
    const PrizeSet prizes = classify(ticket);
    ++tickets_per_set[prizes];
    const auto ending = static_cast<std::size_t>(ticket % kEndingCount);
    if (ticket < kFirstTicket + static_cast<Ticket>(kEndingCount)) {
      prizes_of_ending[ending] = prizes;
    } else if (prizes_of_ending[ending] != prizes) {
      group_decides[ending] = true;
    }
  }

  ClassTable table;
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
  for (std::size_t i = 0; i < table.class_count; ++i) {
    table.index_of[table.classes[i].prizes] = static_cast<std::uint8_t>(i);
  }
  for (std::size_t ending = 0; ending < kEndingCount; ++ending) {
    table.class_of_ending[ending] = group_decides[ending]
                                        ? kGroupDecides
                                        : table.index_of[prizes_of_ending[ending]];
  }
  return table;
}

const ClassTable& class_table() {
  static const ClassTable table = build_class_table();
  return table;
}

/// The class of a ticket, as classify() gives it: looked up by its ending,
/// which settles all but the few endings where the group matters.
inline std::size_t class_of(const ClassTable& table, Ticket ticket) {
  const std::uint8_t by_ending =
      table.class_of_ending[static_cast<std::uint32_t>(ticket) % kEndingCount];
  if (by_ending != kGroupDecides) [[likely]] return by_ending;
  return table.index_of[classify(ticket)];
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

std::span<const TicketClass> ticket_classes() {
  const ClassTable& table = class_table();
  return {table.classes.data(), table.class_count};
}

std::int64_t draw_binomial(std::int64_t n, double p, RandomEngine& engine) {
  boost::random::binomial_distribution<std::int64_t, double> binomial(n, p);
  return binomial(engine);
}

std::size_t ticket_class_index(Ticket ticket) {
  return class_of(class_table(), ticket);
}

ClassCounts count_classes_literal(std::int64_t kazu, RandomEngine& engine) {
  const ClassTable& table = class_table();
  // One row of counts per ticket of a pair, so consecutive increments do not
  // wait on each other.
  std::array<ClassCounts, 2> rows{};
  std::int64_t drawn = 0;
  for (; kazu - drawn >= 2; drawn += 2) {
    const TicketPair pair = draw_ticket_pair(engine);
    ++rows[0][class_of(table, pair.first)];
    ++rows[1][class_of(table, pair.second)];
  }
  if (drawn < kazu) ++rows[0][class_of(table, draw_ticket(engine))];

  ClassCounts counts{};
  for (std::size_t k = 0; k < kMaxTicketClasses; ++k) counts[k] = rows[0][k] + rows[1][k];
  return counts;
}

ClassCounts count_classes_aggregated(std::int64_t kazu, RandomEngine& engine,
                                     std::span<const TicketClass> classes) {
  std::int64_t tickets_left = 0;
  for (const TicketClass& ticket_class : classes) tickets_left += ticket_class.size;

  ClassCounts counts{};
  std::int64_t draws_left = kazu;
  // Each class in turn takes Bin(draws left, its share of the tickets not yet
  // passed); the last class takes what remains. This is exactly the
  // multinomial distribution, at a cost that does not grow with kazu.
  const std::size_t last = classes.size() - 1;
  for (std::size_t k = 0; k < last && draws_left > 0; ++k) {
    const double share = static_cast<double>(classes[k].size) /
                         static_cast<double>(tickets_left);
    counts[k] = draw_binomial(draws_left, share, engine);
    draws_left -= counts[k];
    tickets_left -= classes[k].size;
  }
  counts[last] += draws_left;
  return counts;
}

CycleTally tally_from_class_counts(const ClassCounts& counts,
                                   std::span<const TicketClass> classes,
                                   std::int64_t kazu) {
  std::array<std::int64_t, kPrizeCategoryCount> category_counts{};
  for (std::size_t k = 0; k < classes.size(); ++k) {
    for (PrizeSet rest = classes[k].prizes; rest != 0; rest &= rest - 1) {
      category_counts[std::countr_zero(rest)] += counts[k];
    }
  }

  CycleTally tally;
  tally.set_counts(category_counts);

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

void check_ticket_count(std::int64_t kazu) {
  if (kazu < 0) {
    throw std::invalid_argument(
        "The number of tickets per cycle must not be negative (got " +
        std::to_string(kazu) + ").");
  }
  cycle_cost(kazu);  // throws when the cost of the tickets does not fit
}

CycleTally tally_literal(std::int64_t kazu, RandomEngine& engine) {
  check_ticket_count(kazu);
  return tally_from_class_counts(count_classes_literal(kazu, engine),
                                 ticket_classes(), kazu);
}

CycleTally tally_aggregated(std::int64_t kazu, RandomEngine& engine) {
  check_ticket_count(kazu);
  return tally_from_class_counts(count_classes_aggregated(kazu, engine),
                                 ticket_classes(), kazu);
}

}  // namespace harvolin::ticket_draw
