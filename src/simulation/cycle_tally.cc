/*
 * Prices a cycle's tickets with overflow checked.
 */
#include "simulation/cycle_tally.h"

#include <stdexcept>
#include <string>

namespace harvolin {

Yen cycle_cost(std::int64_t kazu) {
  Yen cost = 0;
  // True when the exact product does not fit; cost then holds a wrapped value, hence the throw.
  if (__builtin_mul_overflow(kazu, kTicketPrice, &cost)) {
    throw std::overflow_error("The cost of " + std::to_string(kazu) +
                            " tickets does not fit the amounts this program can hold.");
  }
  return cost;
}

}  // namespace harvolin
