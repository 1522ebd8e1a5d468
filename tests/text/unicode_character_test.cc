// The generated table must say what ICU says, for every code point: a new
// ICU whose Unicode version changes white space, digits or the characters that
// draw nothing fails here until
// src/text/unicode_table.cc is regenerated.

#include "text/unicode_character.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <cstdio>
#include <string>

#include "text/unicode_table.h"

namespace harvolin {
namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;
// Only the list stops here; the count goes on, so the report still gives the full number of
// differences.
constexpr std::size_t kMismatchesShown = 10;

std::string icu_version() {
  UVersionInfo version;
  u_getVersion(version);
  // ICU's own limit for a version string, its closing NUL included.
  char text[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(version, text);
  return text;
}

std::string code_point_name(char32_t code_point) {
  // The longest name, U+10FFFF, takes 8 characters and a NUL. Short ones are padded to four
  // digits: 0x20 gives U+0020.
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code_point));
  return text;
}

int icu_digit_value(char32_t code_point) {
  const auto c = static_cast<UChar32>(code_point);
  // Other general categories count as -1 whatever number they show: superscript two, U+00B2, is in
  // category No and so is no decimal digit here.
  if (u_charType(c) != U_DECIMAL_DIGIT_NUMBER) return -1;
  return u_charDigitValue(c);
}

/// Lists the first disagreements, and how many there are, for a failure message.
class Mismatches {
 public:
  void add(char32_t code_point, const std::string& table_says, const std::string& icu_says) {
    // The increment runs on each call, listed or not: calls 1 to 10 see 0 to 9 and are listed, the
    // eleventh sees 10 and is only counted.
    if (count_++ < kMismatchesShown) {
      shown_ += "\n  " + code_point_name(code_point) + ": table " + table_says + ", ICU " + icu_says;
    }
  }
  bool empty() const { return count_ == 0; }
  std::string report() const {
    return std::to_string(count_) + " code points differ; the table comes from ICU " +
           unicode_table_icu_version() + ", this is ICU " + icu_version() +
           ". Regenerate it with `cmake --build build --target regenerate_unicode_table`." +
           shown_;
  }

 private:
  std::size_t count_ = 0;
  std::string shown_;
};

TEST(UnicodeCharacter, WhiteSpaceIsIcusForEveryCodePoint) {
  Mismatches mismatches;
  // Surrogates and unassigned code points are compared too. The end value is included, and
  // char32_t has room for 0x110000, so the loop ends.
  for (char32_t c = 0; c <= kLastCodePoint; ++c) {
    const bool table_says = is_white_space(c);
    // This is the Unicode property White_Space, which holds the no-break space U+00A0; ICU's
    // u_isWhitespace leaves that one out.
    const bool icu_says = u_isUWhiteSpace(static_cast<UChar32>(c));
    if (table_says != icu_says) {
      mismatches.add(c, table_says ? "white space" : "no white space",
                     icu_says ? "white space" : "no white space");
    }
  }
  EXPECT_TRUE(mismatches.empty()) << mismatches.report();
}

TEST(UnicodeCharacter, DecimalDigitsAndTheirValuesAreIcusForEveryCodePoint) {
  Mismatches mismatches;
  for (char32_t c = 0; c <= kLastCodePoint; ++c) {
    // Comparing values rather than mere membership also catches a shifted digit range: 4 for
    // U+0035 is reported as table 4, ICU 5.
    const int table_says = decimal_digit_value(c);
    const int icu_says = icu_digit_value(c);
    if (table_says != icu_says) {
      mismatches.add(c, std::to_string(table_says), std::to_string(icu_says));
    }
  }
  EXPECT_TRUE(mismatches.empty()) << mismatches.report() << "\n(-1: no decimal digit)";
}

TEST(UnicodeCharacter, DefaultIgnorablesAreIcusForEveryCodePoint) {
  Mismatches mismatches;
  for (char32_t c = 0; c <= kLastCodePoint; ++c) {
    const bool table_says = is_default_ignorable(c);
    // The property also covers code points not yet assigned, such as U+E0FFF, so the table needs
    // those as well.
    const bool icu_says =
        u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
    if (table_says != icu_says) {
      mismatches.add(c, table_says ? "ignorable" : "not ignorable",
                     icu_says ? "ignorable" : "not ignorable");
    }
  }
  EXPECT_TRUE(mismatches.empty()) << mismatches.report();
}

}  // namespace
}  // namespace harvolin
