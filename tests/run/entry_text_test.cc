#include "run/entry_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <optional>
#include <string>

namespace harvolin {
namespace {

struct Accepted {
  const char* text;
  std::int64_t value;
};

class EntryTextAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(EntryTextAccepts, ReadsTheNumber) {
  const std::optional<EntryNumber> number = read_entry_number(GetParam().text);
  ASSERT_TRUE(number.has_value()) << "text: " << GetParam().text;
  EXPECT_EQ(number->fit, EntryNumber::Fit::kFits) << "text: " << GetParam().text;
  EXPECT_EQ(number->value, GetParam().value) << "text: " << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EntryTextAccepts,
    ::testing::Values(
        Accepted{"300", 300}, Accepted{"0", 0}, Accepted{"-0", 0}, Accepted{"007", 7},
        Accepted{"+300", 300}, Accepted{"-5", -5}, Accepted{"  300  ", 300},
        Accepted{"\t300\n", 300}, Accepted{"\xE3\x80\x80" "300" "\xE3\x80\x80", 300},  // ideographic spaces
        Accepted{"\xC2\xA0" "12", 12},                                                // no-break space
        Accepted{"\xEF\xBC\x93\xEF\xBC\x90\xEF\xBC\x90", 300},                        // full-width ３００
        Accepted{"\xD9\xA3\xD9\xA0\xD9\xA0", 300},                                    // Arabic-Indic ٣٠٠
        Accepted{"\xE0\xA5\xA9\xE0\xA5\xA6\xE0\xA5\xA6", 300},                        // Devanagari ३००
        Accepted{"\xF0\x9D\x9F\x91\xF0\x9D\x9F\x8E", 30},                             // mathematical bold 𝟑𝟎
        Accepted{"1_000", 1000}, Accepted{"1_0_0", 100}, Accepted{"-1_000_000", -1000000},
        Accepted{"\xEF\xBC\x91_\xEF\xBC\x90", 10},                                    // １_０
        Accepted{"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        Accepted{"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        Accepted{"0009223372036854775807", std::numeric_limits<std::int64_t>::max()}));

class EntryTextRefuses : public ::testing::TestWithParam<std::string> {};

TEST_P(EntryTextRefuses, AsNoWholeNumber) {
  EXPECT_FALSE(read_entry_number(GetParam()).has_value()) << "text: " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EntryTextRefuses,
    ::testing::Values(
        "", "   ", "+", "-", "abc", "3.5", "1e3", "0x10", "12abc", "1 000", "- 1", "+-1", "--1",
        "_1", "1_", "1__0", "+_1", "_", "1,000",
        "\xEF\xBC\x8B" "1",              // full-width plus sign
        "\xC2\xB2",                      // superscript two: a digit, but no decimal digit
        "\xE2\x91\xA0",                  // circled digit one
        "\xE5\x8D\x81",                  // the numeral 十
        "\xFF\xFE" "12",                 // malformed UTF-8
        "\xEF\xBF\xBD",                  // the replacement character itself
        "12\xC3",                         // truncated UTF-8 sequence
        "99999999999999999999999x",       // however large its leading digits
        std::string("1\0" "2", 3),         // an embedded NUL
        "3\u200b00", "\u200b300",          // characters that draw nothing are no digits
        "300\u00ad", "\ufeff300"));

TEST(EntryText, TellsWhichSideOfSixtyFourBitsANumberLiesBeyond) {
  const struct {
    const char* text;
    EntryNumber::Fit fit;
  } cases[] = {
      {"9223372036854775808", EntryNumber::Fit::kAbove},
      {"+99999999999999999999999999999999", EntryNumber::Fit::kAbove},
      {"-9223372036854775809", EntryNumber::Fit::kBelow},
      {"-99999999999999999999", EntryNumber::Fit::kBelow},
  };
  for (const auto& c : cases) {
    const std::optional<EntryNumber> number = read_entry_number(c.text);
    ASSERT_TRUE(number.has_value()) << c.text;
    EXPECT_EQ(number->fit, c.fit) << c.text;
  }
}

TEST(EntryText, QuotesTheTextWholeAndOnOneLine) {
  // A NUL, a line or paragraph separator, any other control and any
  // character that draws nothing is shown escaped: what() is a C string,
  // which a raw NUL would end, and a hidden character would make the quote
  // look like a number that was refused for nothing.
  const struct {
    const char* name;
    std::string text;
    const char* quoted;
  } cases[] = {
      {"NUL after digits", std::string("30\0", 3) + "0", "\"30\\x000\""},
      {"NUL alone", std::string(1, '\0'), "\"\\x00\""},
      {"line separator", "3\u20280", "\"3\\u20280\""},
      {"paragraph separator and escape", "\u2029\x1b[2J", "\"\\u2029\\x1b[2J\""},
      {"zero-width space between digits", "3\u200b00", "\"3\\u200b00\""},
      {"zero-width space before", "\u200b300", "\"\\u200b300\""},
      {"joiners, word joiner, BOM, soft hyphen", "\u200c1\u200d2\u20603\ufeff4\u00ad",
       "\"\\u200c1\\u200d2\\u20603\\ufeff4\\u00ad\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted_entry_text(c.text), c.quoted) << c.name;
}

TEST(EntryText, LongTextsAreShortenedInTheQuote) {
  const std::string quoted = quoted_entry_text(std::string(100000, 'x'));
  EXPECT_LT(quoted.size(), 60u);
  EXPECT_EQ(quoted.substr(quoted.size() - 4), "...\"");
  // Cut on a character boundary: a full-width digit is never split.
  const std::string digits = quoted_entry_text(std::string(30, 'x') + "\uff13\uff10\uff10\uff10");
  EXPECT_EQ(digits, "\"" + std::string(30, 'x') + "\uff13\uff10\uff10...\"");
}

}  // namespace
}  // namespace harvolin
