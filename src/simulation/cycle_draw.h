#ifndef HARVOLIN_SIMULATION_CYCLE_DRAW_H_
#define HARVOLIN_SIMULATION_CYCLE_DRAW_H_

#include <cstdint>

#include "simulation/cycle_tally.h"
#include "simulation/random_engine.h"
#include "simulation/ticket_draw.h"

namespace harvolin {

/// Draws `kazu` tickets with repetition, uniformly from
/// [kFirstTicket, kTicketEnd), and tallies them. Refuses a ticket count that
/// check_ticket_count() refuses, and throws std::overflow_error when the
/// winnings or the profit do not fit in a Yen.
CycleTally tally_cycle(std::int64_t kazu, RandomEngine& engine);

/// The cycles of a run, `kazu` tickets each, drawn one after another exactly
/// as tally_cycle() draws them, but with the binomial samplers' set-ups kept
/// for the whole run (BinomialSampler), not made anew each cycle.
class CycleDraw {
 public:
  explicit CycleDraw(std::int64_t kazu) : kazu_(kazu) {}

  /// The next cycle's tally, with the refusals and failures of tally_cycle().
  CycleTally next(RandomEngine& engine);

 private:
  std::int64_t kazu_;
  ticket_draw::ClassSamplers samplers_;
};

}  // namespace harvolin

#endif  // HARVOLIN_SIMULATION_CYCLE_DRAW_H_
