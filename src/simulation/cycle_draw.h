#ifndef HARVOLIN_SIMULATION_CYCLE_DRAW_H_
#define HARVOLIN_SIMULATION_CYCLE_DRAW_H_

#include <cstdint>

#include "simulation/cycle_tally.h"
#include "simulation/random_engine.h"

namespace harvolin {

/// Draws `kazu` tickets with repetition, uniformly from
/// [kFirstTicket, kTicketEnd), and tallies them. Refuses a ticket count that
/// check_ticket_count() refuses, and throws std::overflow_error when the
/// winnings or the profit do not fit in a Yen.
CycleTally tally_cycle(std::int64_t kazu, RandomEngine& engine);

}  // namespace harvolin

#endif  // HARVOLIN_SIMULATION_CYCLE_DRAW_H_
