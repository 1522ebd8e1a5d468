#include "simulation/entry_text.h"

#include <QChar>
#include <QList>
#include <QString>

#include <limits>
#include <stdexcept>
#include <string>

namespace harvolin {
namespace {

/// Quotes the user's text for an error message, shortened when it is long.
std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 40;
  if (text.size() <= kShown) return "\"" + std::string(text) + "\"";
  // Cut on a UTF-8 character boundary so the message stays valid text.
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + std::string(text.substr(0, cut)) + "...\"";
}

[[noreturn]] void refuse(std::string_view text, std::string_view what) {
  throw std::invalid_argument("The " + std::string(what) + " " + quoted(text) +
                              " is not a whole number. Type digits only, "
                              "optionally with a leading + or -.");
}

[[noreturn]] void refuse_too_large(std::string_view text, std::string_view what) {
  throw std::out_of_range("The " + std::string(what) + " " + quoted(text) +
                          " is out of range: it must lie between -9223372036854775808 and "
                          "9223372036854775807.");
}

/// The value of a decimal digit of any script, or -1 for any other character.
int decimal_digit_value(char32_t code_point) {
  if (QChar::category(code_point) != QChar::Number_DecimalDigit) return -1;
  return QChar::digitValue(code_point);
}

}  // namespace

std::int64_t parse_entry_number(std::string_view text, std::string_view what) {
  const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // fromUtf8 turns malformed bytes into U+FFFD; a text that really holds
  // U+FFFD is no number either, so either way the parse below refuses it.
  const QList<uint> chars = decoded.toUcs4();

  qsizetype begin = 0;
  qsizetype end = chars.size();
  while (begin < end && QChar::isSpace(char32_t(chars[begin]))) ++begin;
  while (end > begin && QChar::isSpace(char32_t(chars[end - 1]))) --end;

  bool negative = false;
  if (begin < end && (chars[begin] == U'+' || chars[begin] == U'-')) {
    negative = chars[begin] == U'-';
    ++begin;
  }
  if (begin == end) refuse(text, what);

  // Accumulate as a negative number so that the most negative value fits.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t magnitude = 0;  // always <= 0
  bool too_large = false;      // only said once the whole text is known to be a number
  bool previous_was_digit = false;
  for (qsizetype i = begin; i < end; ++i) {
    if (chars[i] == U'_') {
      // One underscore, and only between two digits.
      if (!previous_was_digit || i + 1 == end) refuse(text, what);
      previous_was_digit = false;
      continue;
    }
    const int digit = decimal_digit_value(char32_t(chars[i]));
    if (digit < 0) refuse(text, what);
    if (too_large || magnitude < (kMin + digit) / 10) {
      too_large = true;
    } else {
      magnitude = magnitude * 10 - digit;
    }
    previous_was_digit = true;
  }
  if (!previous_was_digit) refuse(text, what);
  if (too_large) refuse_too_large(text, what);

  if (negative) return magnitude;
  if (magnitude == kMin) refuse_too_large(text, what);
  return -magnitude;
}

}  // namespace harvolin
