// Fuzz target for the entry-text parser.
//
// Besides surviving any input, the parser must agree with an independent
// reading of the same rules built on Qt's UTF-8 decoder and Unicode tables
// (the parser has a decoder of its own and a table generated from ICU): its
// decoder reads the same code points, it accepts exactly the texts that the
// rules accept, with the same value, and the canonical decimal text of every
// accepted value reads back as that value.

#include <QChar>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "run/entry_text.h"
#include "text/utf8_text.h"

namespace {

enum class Verdict { kNumber, kNotANumber, kOutOfRange, kUnknown };

struct Reading {
  Verdict verdict = Verdict::kNotANumber;
  std::int64_t value = 0;
};

/// Decodes strict UTF-8 into code points; nothing for malformed input. A
/// leading byte order mark stays a character, as in the parser.
std::optional<std::vector<char32_t>> decode(std::string_view bytes) {
  QStringDecoder decoder(QStringConverter::Utf8,
                         QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  const QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (decoder.hasError()) return std::nullopt;
  std::vector<char32_t> code_points;
  for (const uint c : text.toUcs4()) code_points.push_back(char32_t(c));
  return code_points;
}

/// True for characters that Qt's tables do not know, where the two libraries
/// may differ by their Unicode versions alone.
bool unknown_to_qt(char32_t c) {
  return QChar::unicodeVersion(c) == QChar::Unicode_Unassigned;
}

/// The rules, read with Qt: white space around, an optional ASCII sign,
/// decimal digits of any script with single underscores between them.
Reading read_with_qt(std::string_view bytes) {
  const auto decoded = decode(bytes);
  if (!decoded) return {};
  const std::vector<char32_t>& c = *decoded;
  for (char32_t ch : c) {
    if (unknown_to_qt(ch)) return {Verdict::kUnknown, 0};
  }

  std::size_t begin = 0, end = c.size();
  while (begin < end && QChar::isSpace(c[begin])) ++begin;
  while (end > begin && QChar::isSpace(c[end - 1])) --end;
  bool negative = false;
  if (begin < end && (c[begin] == U'+' || c[begin] == U'-')) negative = c[begin++] == U'-';
  if (begin == end) return {};

  __int128 magnitude = 0;
  bool overflow = false;
  bool previous_was_digit = false;
  for (std::size_t i = begin; i < end; ++i) {
    if (c[i] == U'_') {
      if (!previous_was_digit || i + 1 == end) return {};
      previous_was_digit = false;
      continue;
    }
    if (QChar::category(c[i]) != QChar::Number_DecimalDigit) return {};
    magnitude = magnitude * 10 + QChar::digitValue(c[i]);
    if (magnitude > (static_cast<__int128>(1) << 64)) {
      overflow = true;
      magnitude = static_cast<__int128>(1) << 64;  // keep it bounded
    }
    previous_was_digit = true;
  }
  if (!previous_was_digit) return {};

  const __int128 value = negative ? -magnitude : magnitude;
  if (overflow || value > std::numeric_limits<std::int64_t>::max() ||
      value < std::numeric_limits<std::int64_t>::min()) {
    return {Verdict::kOutOfRange, value < 0 ? -1 : 1};  // the side it lies beyond
  }
  return {Verdict::kNumber, static_cast<std::int64_t>(value)};
}

Reading read_with_parser(std::string_view bytes) {
  const std::optional<harvolin::EntryNumber> number = harvolin::read_entry_number(bytes);
  if (!number) return {Verdict::kNotANumber, 0};
  using Fit = harvolin::EntryNumber::Fit;
  if (number->fit != Fit::kFits) return {Verdict::kOutOfRange, number->fit == Fit::kBelow ? -1 : 1};
  return {Verdict::kNumber, number->value};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<std::vector<char32_t>> by_qt = decode(bytes);
  const std::optional<std::u32string> by_parser = harvolin::decode_utf8(bytes);
  if (by_qt.has_value() != by_parser.has_value()) std::abort();
  if (by_qt && !std::equal(by_qt->begin(), by_qt->end(), by_parser->begin(), by_parser->end())) {
    std::abort();  // the two decoders read different code points
  }

  const Reading parsed = read_with_parser(bytes);

  if (parsed.verdict == Verdict::kNumber &&
      read_with_parser(std::to_string(parsed.value)).value != parsed.value) {
    std::abort();  // the canonical text of a result reads back differently
  }

  const Reading expected = read_with_qt(bytes);
  if (expected.verdict == Verdict::kUnknown) return 0;
  if (parsed.verdict != expected.verdict) std::abort();
  if (parsed.value != expected.value) std::abort();
  return 0;
}
