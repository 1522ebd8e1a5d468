#ifndef HARVOLIN_RUN_ENTRY_TEXT_H_
#define HARVOLIN_RUN_ENTRY_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace harvolin {

/// A whole number as typed into an entry, which may lie beyond the 64 bits
/// that a run holds its numbers in.
struct EntryNumber {
  /// Where the number lies against the 64-bit range.
  enum class Fit { kFits, kBelow, kAbove };
  Fit fit = Fit::kFits;
  std::int64_t value = 0;  ///< the number itself, when it fits
};

/// Reads the whole number typed into an entry; `text` is UTF-8. Nothing
/// when the text is no whole number.
///
/// Accepted: white space around the number (any Unicode white space, the
/// ideographic space among it), an optional ASCII "+" or "-", then decimal
/// digits of any script (full-width digits typed through an input method
/// among them), with single underscores allowed between two digits.
/// Anything else (empty, fractions, letters, malformed UTF-8, a character
/// that draws nothing between the digits) is no whole number.
std::optional<EntryNumber> read_entry_number(std::string_view text);

/// `text` as a message quotes it: in double quotes, shortened when long (on
/// a character boundary), every character that would not show or would
/// break the line escaped (see visible_text()).
std::string quoted_entry_text(std::string_view text);

}  // namespace harvolin

#endif  // HARVOLIN_RUN_ENTRY_TEXT_H_
