#ifndef HARVOLIN_TEXT_UNICODE_TABLE_H_
#define HARVOLIN_TEXT_UNICODE_TABLE_H_

#include <cstdint>
#include <span>

// The Unicode properties the program reads text by, as sorted tables of code
// point ranges. src/text/unicode_table.cc defines them; it is generated from
// ICU by tools/unicode_table/generate_unicode_table.cc and checked in, so the
// program itself needs no Unicode library.

namespace harvolin {

/// The code points `first` to `last`, both included.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

/// Decimal digits `first` to `last` with consecutive values, the first one
/// worth `first_value`.
struct DigitRange {
  char32_t first;
  char32_t last;
  std::uint8_t first_value;
};

/// The code points with the White_Space property, sorted and disjoint.
std::span<const CodePointRange> white_space_ranges();

/// The decimal digits (general category Nd) of every script, sorted and
/// disjoint.
std::span<const DigitRange> decimal_digit_ranges();

/// The default-ignorable code points (Default_Ignorable_Code_Point: those
/// a text shows as nothing at all, such as the zero-width space and the
/// soft hyphen), sorted and disjoint.
std::span<const CodePointRange> default_ignorable_ranges();

/// The ICU version the tables were generated from, such as "72.1".
const char* unicode_table_icu_version();

}  // namespace harvolin

#endif  // HARVOLIN_TEXT_UNICODE_TABLE_H_
