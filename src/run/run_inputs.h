#ifndef HARVOLIN_RUN_RUN_INPUTS_H_
#define HARVOLIN_RUN_RUN_INPUTS_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace harvolin {

/// The number of cycles that the cycles entry's text gives a run. Throws
/// std::invalid_argument for a text that is no whole number and
/// std::out_of_range for more cycles than the result sheet holds.
std::int64_t read_cycle_count(std::string_view text);

/// The tickets per cycle that the tickets entry's text gives a run of
/// `cycle` cycles. Throws std::invalid_argument for a text that is no whole
/// number or a negative count with a cycle to draw, std::out_of_range for a
/// count whose cost does not fit the program's amounts.
std::int64_t read_ticket_count(std::string_view text, std::int64_t cycle);

/// The entries a run reads its two numbers from.
enum class RunEntry { kCycles, kTickets };

/// Which entry's text a run refuses, read as the run reads them (the cycles
/// first); nothing when a run accepts both. `kazu_text` is nothing when the
/// run did not get to read it.
std::optional<RunEntry> refused_entry(std::string_view cycle_text,
                                      std::optional<std::string_view> kazu_text);

}  // namespace harvolin

#endif  // HARVOLIN_RUN_RUN_INPUTS_H_
