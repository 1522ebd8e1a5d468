#include "run/run_inputs.h"

#include <stdexcept>

#include "run/entry_text.h"
#include "simulation/run_size.h"

namespace harvolin {

std::int64_t read_cycle_count(std::string_view text) {
  const std::int64_t cycle = parse_entry_number(text, "number of cycles", cycle_count_limit());
  check_cycle_count(cycle);
  return cycle;
}

std::int64_t read_ticket_count(std::string_view text, std::int64_t cycle) {
  const std::int64_t kazu = parse_entry_number(text, "number of tickets per cycle",
                                               ticket_count_limit(cycle >= 1 ? 0 : -kMaxKazu));
  check_ticket_count_of_run(cycle, kazu);
  return kazu;
}

std::optional<RunEntry> refused_entry(std::string_view cycle_text,
                                      std::optional<std::string_view> kazu_text) {
  std::int64_t cycle = 0;
  try {
    cycle = read_cycle_count(cycle_text);
  } catch (const std::invalid_argument&) {
    return RunEntry::kCycles;
  } catch (const std::out_of_range&) {
    return RunEntry::kCycles;
  }
  if (!kazu_text) return std::nullopt;
  try {
    read_ticket_count(*kazu_text, cycle);
  } catch (const std::invalid_argument&) {
    return RunEntry::kTickets;
  } catch (const std::out_of_range&) {
    return RunEntry::kTickets;
  }
  return std::nullopt;
}

}  // namespace harvolin
