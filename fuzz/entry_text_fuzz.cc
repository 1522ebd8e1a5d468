// Fuzz target for the entry-text parser.
//
// Besides surviving any input, the parser must agree with an independent
// reading of the same rules built on ICU's character properties: it accepts
// exactly the texts that the rules accept, with the same value, and the
// canonical decimal text of every accepted value reads back as that value.

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/uversion.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "simulation/entry_text.h"

namespace {

enum class Verdict { kNumber, kNotANumber, kOutOfRange, kUnknown };

struct Reading {
  Verdict verdict = Verdict::kNotANumber;
  std::int64_t value = 0;
};

/// Decodes strict UTF-8 into code points; nothing for malformed input.
std::optional<std::vector<UChar32>> decode(std::string_view bytes) {
  std::vector<UChar32> code_points;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(bytes.size());
  const auto* text = reinterpret_cast<const std::uint8_t*>(bytes.data());
  while (i < length) {
    UChar32 c;
    U8_NEXT(text, i, length, c);
    if (c < 0) return std::nullopt;
    code_points.push_back(c);
  }
  return code_points;
}

/// True for characters that the parser's Unicode tables may not know yet.
bool newer_than_parser_tables(UChar32 c) {
  UVersionInfo age;
  u_charAge(c, age);
  return age[0] > 14;
}

/// The rules, read with ICU: white space around, an optional ASCII sign,
/// decimal digits of any script with single underscores between them.
Reading read_with_icu(std::string_view bytes) {
  const auto decoded = decode(bytes);
  if (!decoded) return {};
  const std::vector<UChar32>& c = *decoded;
  for (UChar32 ch : c) {
    if (newer_than_parser_tables(ch)) return {Verdict::kUnknown, 0};
  }

  std::size_t begin = 0, end = c.size();
  while (begin < end && u_isUWhiteSpace(c[begin])) ++begin;
  while (end > begin && u_isUWhiteSpace(c[end - 1])) --end;
  bool negative = false;
  if (begin < end && (c[begin] == '+' || c[begin] == '-')) negative = c[begin++] == '-';
  if (begin == end) return {};

  __int128 magnitude = 0;
  bool overflow = false;
  bool previous_was_digit = false;
  for (std::size_t i = begin; i < end; ++i) {
    if (c[i] == '_') {
      if (!previous_was_digit || i + 1 == end) return {};
      previous_was_digit = false;
      continue;
    }
    if (u_charType(c[i]) != U_DECIMAL_DIGIT_NUMBER) return {};
    magnitude = magnitude * 10 + u_charDigitValue(c[i]);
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
    return {Verdict::kOutOfRange, 0};
  }
  return {Verdict::kNumber, static_cast<std::int64_t>(value)};
}

Reading read_with_parser(std::string_view bytes) {
  try {
    return {Verdict::kNumber, harvolin::parse_entry_number(bytes, "number")};
  } catch (const std::out_of_range&) {
    return {Verdict::kOutOfRange, 0};
  } catch (const std::invalid_argument&) {
    return {Verdict::kNotANumber, 0};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Reading parsed = read_with_parser(bytes);

  if (parsed.verdict == Verdict::kNumber &&
      harvolin::parse_entry_number(std::to_string(parsed.value), "number") != parsed.value) {
    std::abort();  // the canonical text of a result reads back differently
  }

  const Reading expected = read_with_icu(bytes);
  if (expected.verdict == Verdict::kUnknown) return 0;
  if (parsed.verdict != expected.verdict) std::abort();
  if (parsed.value != expected.value) std::abort();
  return 0;
}
