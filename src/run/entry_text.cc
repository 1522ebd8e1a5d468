#include "run/entry_text.h"

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "text/unicode_character.h"
#include "text/utf8_text.h"
#include "text/visible_text.h"

namespace harvolin {
namespace {

/// Quotes the user's text for an error message, shortened when it is long,
/// with its control characters escaped so that the message stays one line
/// and holds no NUL (what() would end there, cutting off the reason).
std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 40;
  if (text.size() <= kShown) return "\"" + visible_text(text) + "\"";
  // Cut on a UTF-8 character boundary so the message stays valid text.
  return "\"" + visible_text(utf8_prefix(text, kShown)) + "...\"";
}

[[noreturn]] void refuse(std::string_view text, std::string_view what) {
  throw std::invalid_argument(
      "The " + std::string(what) + " " + quoted(text) +
      " is not a whole number. Type a whole number such as 300: spaces around it, a "
      "leading + or -, single underscores between digits (1_000) and the digits of "
      "any script (３００) are accepted.");
}

/// Refuses a number beyond 64 bits: with `limit` where the caller says what
/// the largest allowed number is, else with the limits of 64 bits.
[[noreturn]] void refuse_out_of_range(std::string_view text, std::string_view what,
                                      bool too_large, std::string_view limit) {
  std::string reason;
  if (too_large && !limit.empty()) {
    reason = limit;
  } else {
    reason = "it must lie between " + std::to_string(std::numeric_limits<std::int64_t>::min()) +
             " and " + std::to_string(std::numeric_limits<std::int64_t>::max());
  }
  throw std::out_of_range("The " + std::string(what) + " " + quoted(text) +
                          " is out of range: " + reason + ".");
}

}  // namespace

std::int64_t parse_entry_number(std::string_view text, std::string_view what,
                                std::string_view too_large_limit) {
  const std::optional<std::u32string> decoded = decode_utf8(text);
  if (!decoded) refuse(text, what);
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
  if (begin == end) refuse(text, what);

  // Accumulate as a negative number so that the most negative value fits.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t magnitude = 0;  // always <= 0
  bool out_of_range = false;   // only said once the whole text is known to be a number
  bool previous_was_digit = false;
  for (std::size_t i = begin; i < end; ++i) {
    if (chars[i] == U'_') {
      // One underscore, and only between two digits.
      if (!previous_was_digit || i + 1 == end) refuse(text, what);
      previous_was_digit = false;
      continue;
    }
    const int digit = decimal_digit_value(chars[i]);
    if (digit < 0) refuse(text, what);
    if (out_of_range || magnitude < (kMin + digit) / 10) {
      out_of_range = true;
    } else {
      magnitude = magnitude * 10 - digit;
    }
    previous_was_digit = true;
  }
  if (!previous_was_digit) refuse(text, what);
  if (out_of_range) refuse_out_of_range(text, what, !negative, too_large_limit);

  if (negative) return magnitude;
  if (magnitude == kMin) refuse_out_of_range(text, what, true, too_large_limit);
  return -magnitude;
}

}  // namespace harvolin
