/*
 * Turns the two entry texts into the run's numbers or throws EntryRefusal. Each reader builds an
 * EntryRule with its range and wording and passes it to read_within, which parses the text through
 * read_entry_number and checks the result. The ticket range depends on the cycle count, so that
 * count must be known first.
 */
#include "run/run_inputs.h"

#include <limits>
#include <optional>
#include <string>

#include "run/entry_text.h"
#include "simulation/run_size.h"

namespace harvolin {
namespace {

using Problem = EntryRefusal::Problem;

/// What an entry accepts in a run, and how its refusals speak of it.
struct EntryRule {
  RunEntry entry;
  std::string_view name;  ///< "number of cycles"
  std::int64_t lowest;
  std::int64_t highest;
  // A view, so the text it points to must outlive the rule; read_cycle_count keeps its composed
  // sentence in a local string for this.
  std::string_view why;  ///< why the range is what it is, after a colon
};

// Never returns, which lets read_within use the number right after the call. The exception carries
// the text as typed; only the message quotes and shortens it.
[[noreturn]] void refuse_no_number(const EntryRule& rule, std::string_view text) {
  throw EntryRefusal(
      rule.entry, Problem::kNotWholeNumber, std::string(text), rule.lowest, rule.highest,
      "The " + std::string(rule.name) + " " + quoted_entry_text(text) +
          " is not a whole number. Type a whole number such as 300: spaces around it, a "
          "leading + or -, single underscores between digits (1_000) and the digits of "
          "any script (３００) are accepted.");
}

[[noreturn]] void refuse_range(const EntryRule& rule, std::string_view text, Problem problem) {
  std::string message = "The " + std::string(rule.name) + " " + quoted_entry_text(text);
  message += problem == Problem::kNegative ? " must not be negative" : " is out of range";
  message += ": it must lie between " + std::to_string(rule.lowest) + " and " +
             std::to_string(rule.highest);
  if (!rule.why.empty()) message += ", as " + std::string(rule.why);
  message += ".";
  throw EntryRefusal(rule.entry, problem, std::string(text), rule.lowest, rule.highest, message);
}

/// The number `text` gives within `rule`, or its refusal; a number below
/// the range is `below` (kOutOfRange, or kNegative for tickets).
std::int64_t read_within(const EntryRule& rule, std::string_view text, Problem below) {
  const std::optional<EntryNumber> number = read_entry_number(text);
  if (!number) refuse_no_number(rule, text);
  using Fit = EntryNumber::Fit;
  // fit is looked at as well as value, because a number beyond 64 bits carries the value 0, which
  // could pass as within the range.
  if (number->fit == Fit::kBelow || (number->fit == Fit::kFits && number->value < rule.lowest)) {
    refuse_range(rule, text, below);
  }
  if (number->fit == Fit::kAbove || number->value > rule.highest) {
    refuse_range(rule, text, Problem::kOutOfRange);
  }
  return number->value;
}

}  // namespace

std::int64_t read_cycle_count(std::string_view text) {
  const std::string why = "the result sheet holds at most " + std::to_string(kMaxCycles) + " cycles";
  // The lowest is the smallest 64-bit number, so only a number below 64 bits is refused at that
  // end; 0 and -5 pass.
  const EntryRule rule{RunEntry::kCycles, "number of cycles",
                       std::numeric_limits<std::int64_t>::min(), kMaxCycles, why};
  return read_within(rule, text, Problem::kOutOfRange);
}

std::int64_t read_ticket_count(std::string_view text, std::int64_t cycle) {
  const bool draws = cycle >= 1;
  const std::string_view why =
      draws ? "a cycle cannot draw fewer than 0 tickets, and its cost (300 yen a ticket) "
              "must fit the amounts this program can hold"
            : "the cost of a cycle (300 yen a ticket), shown in the sheet, must fit the "
              "amounts this program can hold";
  // With 3 cycles, -5 is refused as kNegative; with 0 cycles the range reaches down to -kMaxKazu.
  const EntryRule rule{RunEntry::kTickets, "number of tickets per cycle",
                       draws ? 0 : -kMaxKazu, kMaxKazu, why};
  return read_within(rule, text, draws ? Problem::kNegative : Problem::kOutOfRange);
}

}  // namespace harvolin
