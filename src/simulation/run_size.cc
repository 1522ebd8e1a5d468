/*
 * Checks the size of a run against fixed limits and throws with a message built from the same
 * constants, so the stated bounds match the tested ones.
 */
#include "simulation/run_size.h"

#include <stdexcept>
#include <string>

namespace harvolin {
namespace {

// `lowest` only words the message; the caller has already made the comparison.
[[noreturn]] void refuse_ticket_count(std::int64_t kazu, std::int64_t lowest) {
  throw std::out_of_range("The number of tickets per cycle " + std::to_string(kazu) +
                          " is out of range: " + ticket_count_limit(lowest) + ".");
}

}  // namespace

std::string cycle_count_limit() {
  return "the result sheet holds at most " + std::to_string(kMaxCycles) + " cycles";
}

std::string ticket_count_limit(std::int64_t lowest) {
  return "it must lie between " + std::to_string(lowest) + " and " + std::to_string(kMaxKazu) +
         ", so that the cost of a cycle (300 yen a ticket) fits the amounts this program can "
         "hold";
}

void check_ticket_count(std::int64_t kazu) {
  if (kazu < 0) {
    throw std::invalid_argument(
        "The number of tickets per cycle must not be negative (got " +
        std::to_string(kazu) + ").");
  }
  // Comparing with the quotient avoids a product that could overflow: kMaxKazu * 300 is
  // 9223372036854775800, and one more ticket would exceed the Yen maximum, 9223372036854775807.
  if (kazu > kMaxKazu) refuse_ticket_count(kazu, 0);
}

void check_cycle_count(std::int64_t cycle) {
  // Zero and negative counts pass; check_ticket_count_of_run() treats both as no cycles.
  if (cycle > kMaxCycles) {
    throw std::out_of_range("The number of cycles " + std::to_string(cycle) +
                            " is out of range: " + cycle_count_limit() + ".");
  }
}

void check_ticket_count_of_run(std::int64_t cycle, std::int64_t kazu) {
  if (cycle >= 1) {
    check_ticket_count(kazu);
  } else if (kazu > kMaxKazu || kazu < -kMaxKazu) {
    // No cycle is drawn, but the sheet still shows the cost of one.
    refuse_ticket_count(kazu, -kMaxKazu);
  }
}

void check_run_size(std::int64_t cycle, std::int64_t kazu) {
  // Goes first, so when both counts are out of range the message names the cycles.
  check_cycle_count(cycle);
  check_ticket_count_of_run(cycle, kazu);
}

}  // namespace harvolin
