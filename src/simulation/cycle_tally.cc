#include "simulation/cycle_tally.h"

#include <stdexcept>
#include <string>

#include "simulation/run_size.h"
#include "simulation/ticket_draw.h"

namespace harvolin {

Yen cycle_cost(std::int64_t kazu) {
  Yen cost = 0;
  if (__builtin_mul_overflow(kazu, kTicketPrice, &cost)) {
    throw std::overflow_error("The cost of " + std::to_string(kazu) +
                            " tickets does not fit the amounts this program can hold.");
  }
  return cost;
}

CycleTally tally_cycle(std::int64_t kazu, RandomEngine& engine) {
  check_ticket_count(kazu);
  const auto classes = ticket_draw::ticket_classes();
  return ticket_draw::tally_from_class_counts(
      ticket_draw::count_classes(kazu, engine, classes), classes, kazu);
}

}  // namespace harvolin
