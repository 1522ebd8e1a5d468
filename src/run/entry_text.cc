/*
 * Reads a whole number from typed text and quotes such text for messages. read_entry_number
 * decodes first, trims white space at both ends, takes one sign, then checks and adds up the
 * digits in one pass. A malformed text gives nothing, while a well-formed number beyond 64 bits
 * gives a Fit without its value.
 */
#include "run/entry_text.h"

#include <limits>
#include <optional>
#include <string>

#include "text/unicode_character.h"
#include "text/utf8_text.h"
#include "text/visible_text.h"

namespace harvolin {

std::string quoted_entry_text(std::string_view text) {
  constexpr std::size_t kShown = 40;
  if (text.size() <= kShown) return "\"" + visible_text(text) + "\"";
  return "\"" + visible_text(utf8_prefix(text, kShown)) + "...\"";
}

std::optional<EntryNumber> read_entry_number(std::string_view text) {
  const std::optional<std::u32string> decoded = decode_utf8(text);
  if (!decoded) return std::nullopt;
  const std::u32string& chars = *decoded;

  std::size_t begin = 0;
  std::size_t end = chars.size();
  while (begin < end && is_white_space(chars[begin])) ++begin;
  while (end > begin && is_white_space(chars[end - 1])) --end;

  bool negative = false;
  if (begin < end && (chars[begin] == U'+' || chars[begin] == U'-')) {
    negative = chars[begin] == U'-';
    ++begin;
  }
  if (begin == end) return std::nullopt;

  // Accumulate as a negative number so that the most negative value fits.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t magnitude = 0;  // always <= 0
  bool beyond = false;         // only told once the whole text is known to be a number
  bool previous_was_digit = false;
  for (std::size_t i = begin; i < end; ++i) {
    if (chars[i] == U'_') {
      // One underscore, and only between two digits.
      if (!previous_was_digit || i + 1 == end) return std::nullopt;
      // Clearing the flag makes a second underscore in a row fail, so 1__0 is refused.
      previous_was_digit = false;
      continue;
    }
    const int digit = decimal_digit_value(chars[i]);
    if (digit < 0) return std::nullopt;
    // Tests before multiplying, since signed overflow is undefined. Division rounds toward zero:
    // at -922337203685477580 a digit 8 still fits and gives kMin, while a 9 moves the limit to
    // -922337203685477579 and sets beyond.
    if (beyond || magnitude < (kMin + digit) / 10) {
      beyond = true;
    } else {
      magnitude = magnitude * 10 - digit;
    }
    previous_was_digit = true;
  }
  if (!previous_was_digit) return std::nullopt;

  using Fit = EntryNumber::Fit;
  if (beyond) return EntryNumber{negative ? Fit::kBelow : Fit::kAbove, 0};
  if (negative) return EntryNumber{Fit::kFits, magnitude};
  // kMin has no positive counterpart, so 9223372036854775808 without a minus is too high.
  if (magnitude == kMin) return EntryNumber{Fit::kAbove, 0};
  return EntryNumber{Fit::kFits, -magnitude};
}

}  // namespace harvolin
