#include "run/entry_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace harvolin {
namespace {

struct Accepted {
  const char* text;
  std::int64_t value;
};

class EntryTextAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(EntryTextAccepts, ReadsTheNumber) {
  EXPECT_EQ(parse_entry_number(GetParam().text, "number of cycles"), GetParam().value)
      << "text: " << GetParam().text;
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

class EntryTextRefuses : public ::testing::TestWithParam<const char*> {};

TEST_P(EntryTextRefuses, AsNoWholeNumber) {
  EXPECT_THROW(parse_entry_number(GetParam(), "number of cycles"), std::invalid_argument)
      << "text: " << GetParam();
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
        "12\xC3"));                      // truncated UTF-8 sequence

TEST(EntryText, RefusesNumbersBeyondSixtyFourBits) {
  for (const char* text : {"9223372036854775808", "-9223372036854775809",
                           "99999999999999999999999999999999"}) {
    EXPECT_THROW(parse_entry_number(text, "number of tickets"), std::out_of_range) << text;
  }
}

TEST(EntryText, TooManyDigitsFollowedByLettersIsNoNumber) {
  // The text as a whole is no number, however large its leading digits are.
  EXPECT_THROW(parse_entry_number("99999999999999999999999x", "number of cycles"),
               std::invalid_argument);
}

TEST(EntryText, EmbeddedNulIsRefused) {
  EXPECT_THROW(parse_entry_number(std::string_view("1\0" "2", 3), "number of cycles"),
               std::invalid_argument);
}

TEST(EntryText, MessageNamesTheEntryAndTheText) {
  try {
    parse_entry_number("abc", "number of tickets per cycle");
    FAIL() << "\"abc\" was accepted";
  } catch (const std::invalid_argument& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("number of tickets per cycle"), std::string::npos) << message;
    EXPECT_NE(message.find("\"abc\""), std::string::npos) << message;
  }
}

TEST(EntryText, MessagesAreWholeWhateverTheTextHolds) {
  // A NUL, a line or paragraph separator or any other control in the text
  // is shown escaped, and the reason still follows the quoted text: what()
  // is a C string, which a raw NUL would end.
  const struct {
    const char* name;
    std::string text;
    const char* quoted;
  } cases[] = {
      {"NUL after digits", std::string("30\0", 3) + "0", "\"30\\x000\""},
      {"NUL alone", std::string(1, '\0'), "\"\\x00\""},
      {"line separator", "3\u20280", "\"3\\u20280\""},
      {"paragraph separator and escape", "\u2029\x1b[2J", "\"\\u2029\\x1b[2J\""},
  };
  for (const auto& c : cases) {
    try {
      parse_entry_number(c.text, "number of cycles");
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const std::invalid_argument& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind(std::string("The number of cycles ") + c.quoted +
                                  " is not a whole number.",
                              0),
                0u)
          << c.name << ": " << message;
      EXPECT_EQ(message.find('\0'), std::string::npos) << c.name;
    }
  }
}

TEST(EntryText, ANumberBeyondSixtyFourBitsIsRefusedWithTheCallersLimit) {
  const std::string huge = "1" + std::string(26, '0');
  try {
    parse_entry_number(huge, "number of cycles", "the result sheet holds at most 1048561 cycles");
    FAIL() << huge << " was accepted";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), ("The number of cycles \"" + huge +
                            "\" is out of range: the result sheet holds at most 1048561 cycles.")
                               .c_str());
  }
  // A number too small for 64 bits is no "too many": the 64-bit limits.
  try {
    parse_entry_number("-" + huge, "number of cycles", "the result sheet holds at most 1048561 cycles");
    FAIL() << "-" << huge << " was accepted";
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find("-9223372036854775808"), std::string::npos) << e.what();
  }
}

TEST(EntryText, LongTextsAreShortenedInTheMessage) {
  const std::string long_text(100000, 'x');
  try {
    parse_entry_number(long_text, "number of cycles");
    FAIL() << "a text of letters was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_LT(std::string(e.what()).size(), 300u);
  }
}

}  // namespace
}  // namespace harvolin
