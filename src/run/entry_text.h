#ifndef HARVOLIN_RUN_ENTRY_TEXT_H_
#define HARVOLIN_RUN_ENTRY_TEXT_H_

#include <cstdint>
#include <string_view>

namespace harvolin {

/// Reads the whole number typed into an entry. `text` is UTF-8; `what` names
/// the quantity in the error message (e.g. "number of cycles").
///
/// Accepted: white space around the number (any Unicode white space, the
/// ideographic space among it), an optional ASCII "+" or "-", then decimal
/// digits of any script (full-width digits typed through an input method
/// among them), with single underscores allowed between two digits.
///
/// Throws std::invalid_argument for any other text (empty, fractions,
/// letters, malformed UTF-8) and std::out_of_range for a number that does not
/// fit in 64 bits. `too_large_limit`, where given, says what the largest
/// number the caller allows is ("the result sheet holds at most ..."): the
/// refusal of a number too large for 64 bits then says that, as the caller's
/// own refusal of a smaller one would. The text is quoted in the messages with
/// its control characters escaped (see visible_text()).
std::int64_t parse_entry_number(std::string_view text, std::string_view what,
                                std::string_view too_large_limit = {});

}  // namespace harvolin

#endif  // HARVOLIN_RUN_ENTRY_TEXT_H_
