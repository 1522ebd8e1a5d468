#ifndef HARVOLIN_RUN_RUN_INPUTS_H_
#define HARVOLIN_RUN_RUN_INPUTS_H_

#include <cstdint>
#include <string_view>

#include "run/entry_refusal.h"

namespace harvolin {

/// The number of cycles that the cycles entry's text gives a run: any whole
/// number up to as many as the result sheet holds (0 or fewer draw nothing).
/// Throws EntryRefusal for a text that is no whole number or a number
/// outside that range, also one beyond 64 bits, naming the range.
std::int64_t read_cycle_count(std::string_view text);

/// The tickets per cycle that the tickets entry's text gives a run of
/// `cycle` cycles: 0 up to the most whose cost fits the program's amounts
/// when there is a cycle to draw; with none, as many below 0 too (the sheet
/// shows the count and its cost). Throws EntryRefusal for a text that is no
/// whole number, a negative count with a cycle to draw, or a count outside
/// the range, also one beyond 64 bits, naming the range.
std::int64_t read_ticket_count(std::string_view text, std::int64_t cycle);

}  // namespace harvolin

#endif  // HARVOLIN_RUN_RUN_INPUTS_H_
