/*
 * Builds a cycle the slow way: draw_ticket() supplies the tickets, count_classes_literal() sorts
 * them into classes, and tally_literal() hands the counts to the program's own
 * tally_from_class_counts().
 */
#include "literal_draw.h"

#include <random>
#include <stdexcept>

#include "simulation/run_size.h"

namespace harvolin::test {

Ticket draw_ticket(RandomEngine& engine) {
  // The distribution includes both bounds, hence the - 1.
  std::uniform_int_distribution<Ticket> tickets(kFirstTicket, kTicketEnd - 1);
  return tickets(engine);
}

ticket_draw::ClassCounts count_classes_literal(
    std::int64_t kazu, RandomEngine& engine,
    std::span<const ticket_draw::TicketClass> classes) {
  ticket_draw::ClassCounts counts{};
  for (std::int64_t i = 0; i < kazu; ++i) {
    const PrizeSet prizes = classify(draw_ticket(engine));
    std::size_t k = 0;
    while (k < classes.size() && classes[k].prizes != prizes) ++k;
    // Stops before counts is indexed with a class that does not exist.
    if (k == classes.size()) throw std::logic_error("a ticket outside every class");
    ++counts[k];
  }
  return counts;
}

CycleTally tally_literal(std::int64_t kazu, RandomEngine& engine) {
  // Must come first: a negative kazu would skip the drawing loop and pass for an empty cycle.
  check_ticket_count(kazu);
  const auto classes = ticket_draw::ticket_classes();
  return ticket_draw::tally_from_class_counts(count_classes_literal(kazu, engine, classes),
                                              classes, kazu);
}

}  // namespace harvolin::test
