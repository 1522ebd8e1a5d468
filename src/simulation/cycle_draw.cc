/*
 * Draws a cycle by counting winners per ticket class, then tallying those counts.
 */
#include "simulation/cycle_draw.h"

#include "simulation/run_size.h"
#include "simulation/ticket_draw.h"

namespace harvolin {

CycleTally tally_cycle(std::int64_t kazu, RandomEngine& engine) {
  return CycleDraw(kazu).next(engine);
}

CycleTally CycleDraw::next(RandomEngine& engine) {
  // Comes before the draw, so a refused count leaves engine where it was.
  check_ticket_count(kazu_);
  const auto classes = ticket_draw::ticket_classes();
  return ticket_draw::tally_from_class_counts(
      ticket_draw::count_classes(kazu_, engine, classes, samplers_), classes, kazu_);
}

}  // namespace harvolin
