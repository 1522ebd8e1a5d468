#include "text/unicode_character.h"

#include <algorithm>
#include <span>

#include "text/unicode_table.h"

namespace harvolin {
namespace {

/// The range of sorted, disjoint `ranges` that holds `code_point`, or null.
template <typename Range>
const Range* find_range(std::span<const Range> ranges, char32_t code_point) {
  // The first range that starts after the code point; the one before it is
  // the only candidate.
  const auto after = std::upper_bound(
      ranges.begin(), ranges.end(), code_point,
      [](char32_t wanted, const Range& range) { return wanted < range.first; });
  if (after == ranges.begin()) return nullptr;
  const Range& candidate = *(after - 1);
  return code_point <= candidate.last ? &candidate : nullptr;
}

}  // namespace

bool is_white_space(char32_t code_point) {
  return find_range(white_space_ranges(), code_point) != nullptr;
}

bool is_default_ignorable(char32_t code_point) {
  return find_range(default_ignorable_ranges(), code_point) != nullptr;
}

int decimal_digit_value(char32_t code_point) {
  const DigitRange* range = find_range(decimal_digit_ranges(), code_point);
  if (range == nullptr) return -1;
  return range->first_value + static_cast<int>(code_point - range->first);
}

}  // namespace harvolin
