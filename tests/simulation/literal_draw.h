#ifndef HARVOLIN_TESTS_SIMULATION_LITERAL_DRAW_H_
#define HARVOLIN_TESTS_SIMULATION_LITERAL_DRAW_H_

// The reference the program's draw is checked against: a cycle drawn the
// plain way, ticket by ticket, each ticket classified on its own.

#include <cstdint>
#include <span>

#include "simulation/cycle_tally.h"
#include "simulation/prize_table.h"
#include "simulation/random_engine.h"
#include "simulation/ticket_draw.h"

namespace harvolin::test {

/// One ticket, uniform over [kFirstTicket, kTicketEnd).
Ticket draw_ticket(RandomEngine& engine);

/// Draws `kazu` tickets one by one, classifies each and counts them per class
/// of `classes`. Requires kazu >= 0.
ticket_draw::ClassCounts count_classes_literal(
    std::int64_t kazu, RandomEngine& engine,
    std::span<const ticket_draw::TicketClass> classes = ticket_draw::ticket_classes());

/// A cycle drawn ticket by ticket, with the same refusals as tally_cycle().
CycleTally tally_literal(std::int64_t kazu, RandomEngine& engine);

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_SIMULATION_LITERAL_DRAW_H_
