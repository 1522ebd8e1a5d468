#ifndef HARVOLIN_SIMULATION_RUN_SIZE_H_
#define HARVOLIN_SIMULATION_RUN_SIZE_H_

#include <cstdint>
#include <limits>
#include <string>

#include "simulation/prize_table.h"

namespace harvolin {

/// The most tickets a cycle can have: the largest count whose cost,
/// kazu x kTicketPrice, fits in a Yen (30,744,573,456,182,586).
inline constexpr std::int64_t kMaxKazu = std::numeric_limits<Yen>::max() / kTicketPrice;

/// The most cycles a run can have: each cycle takes one row of the result
/// sheet, from the row below its header block down to a worksheet's last row
/// (the result sheet checks that they add up).
inline constexpr std::int64_t kMaxCycles = 1048561;

/// What the refusal of too many cycles says of the limit: "the result sheet
/// holds at most 1048561 cycles".
std::string cycle_count_limit();

/// What the refusal of a ticket count says of the limits, with `lowest` the
/// smallest count allowed: "it must lie between <lowest> and
/// 30744573456182586, so that the cost of a cycle ... fits ...".
std::string ticket_count_limit(std::int64_t lowest);

/// Refuses a ticket count that no cycle can be drawn with:
/// std::invalid_argument when it is negative, std::out_of_range when its cost
/// does not fit in a Yen.
void check_ticket_count(std::int64_t kazu);

/// Refuses more cycles than the result sheet holds (std::out_of_range).
void check_cycle_count(std::int64_t cycle);

/// Refuses the ticket count of a run of `cycle` cycles: as
/// check_ticket_count() when there is at least one cycle to draw; with none,
/// only a count whose cost (shown in the sheet) does not fit in a Yen.
void check_ticket_count_of_run(std::int64_t cycle, std::int64_t kazu);

/// Refuses a run that cannot be carried out, before anything is drawn or
/// written: more than kMaxCycles cycles, a cost per cycle that does not fit in
/// a Yen, or a negative ticket count when there is at least one cycle to draw.
/// With no cycle at all a negative count is a valid run: it draws nothing.
/// Throws std::out_of_range or std::invalid_argument with a message that says
/// what is allowed.
void check_run_size(std::int64_t cycle, std::int64_t kazu);

}  // namespace harvolin

#endif  // HARVOLIN_SIMULATION_RUN_SIZE_H_
