#include "text/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace harvolin::test {
namespace {

TEST(VisibleTextTest, EscapesEveryControlAndKeepsOtherText) {
  const struct {
    const char* name;
    // A std::string with a given length can hold the NUL of the third row, which is 11 bytes long.
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain text and quotes", "Cannot save \"./output.xlsx\": 100%",
       "Cannot save \"./output.xlsx\": 100%"},
      {"line breaks and tab", "a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
      {"escape, NUL, DEL", std::string("\x1b[31mred\0x\x7f", 11), "\\x1b[31mred\\x00x\\x7f"},
      {"C1 controls as characters", "\u0085next\u009b1m", "\\u0085next\\u009b1m"},
      {"line and paragraph separators", "one\u2028two\u2029three",
       "one\\u2028two\\u2029three"},
      {"direction controls",
       "\u202aa\u202bb\u202cc\u202dd\u202ee\u2066f\u2067g\u2068h\u2069i\u200ej\u200fk\u061cl",
       "\\u202aa\\u202bb\\u202cc\\u202dd\\u202ee\\u2066f\\u2067g\\u2068h\\u2069i"
       "\\u200ej\\u200fk\\u061cl"},
      {"letters of other scripts kept", "３００ évé 漢字 \U0001F600 \u3000.",
       "３００ évé 漢字 \U0001F600 \u3000."},
      {"characters that draw nothing",
       "3\u200b00 \u200c\u200d\u2060\ufeff\u00ad\u034f\u180e\ufe0f\U000E0041\u3164",
       "3\\u200b00 \\u200c\\u200d\\u2060\\ufeff\\u00ad\\u034f\\u180e\\ufe0f"
       "\\U000e0041\\u3164"},
      {"bytes that are no UTF-8", "a\x9b" "b\xc3\xe2\x80", "a\\x9bb\\xc3\\xe2\\x80"},
      {"overlong and surrogate forms", "\xc0\xaf\xed\xa0\x80",
       "\\xc0\\xaf\\xed\\xa0\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(visible_text(c.text), c.shown) << c.name;
}

}  // namespace
}  // namespace harvolin::test
