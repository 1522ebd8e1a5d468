/*
 * Checks the conversions between UTF-8 and Windows' UTF-16 strings. Each listed text must convert
 * to its counterpart in both directions. Input without a counterpart is treated differently by
 * direction: invalid UTF-8 throws, while a lone surrogate is replaced.
 */
#include "text/wide_text_win32.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace harvolin {
namespace {

struct TextCase {
  // Becomes part of the test's name, so it must be unique and hold only letters and digits.
  const char* name;
  std::string utf8;
  std::wstring wide;
};

class WideTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(WideTextTest, ConvertsBothWays) {
  EXPECT_EQ(wide_from_utf8(GetParam().utf8), GetParam().wide);
  EXPECT_EQ(utf8_from_wide(GetParam().wide), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WideTextTest,
    ::testing::Values(
        TextCase{"Empty", "", L""}, TextCase{"Ascii", "300", L"300"},
        TextCase{"Japanese", "\xE3\x82\xB5\xE3\x82\xA4\xE3\x82\xAF\xE3\x83\xAB\xEF\xBC\x9A",
                 L"\x30B5\x30A4\x30AF\x30EB\xFF1A"},
        // Outside the basic plane: a surrogate pair in UTF-16.
        TextCase{"Emoji", "\xF0\x9F\x8E\xAB", L"\xD83C\xDFAB"},
        TextCase{"EmbeddedNul", std::string("a\0b", 3), std::wstring(L"a\0b", 3)}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(WideTextFailureTest, InvalidUtf8IsRefusedWithTheText) {
  // A byte that UTF-8 never uses, a three-byte character cut after two, and an overlong slash.
  for (const std::string bad : {"\xFF", "ab\xE3\x82", "\xC0\xAF"}) {
    try {
      wide_from_utf8(bad);
      // Reached only when nothing was thrown; an exception of another type leaves the test and
      // fails it.
      ADD_FAILURE() << "accepted " << bad;
    } catch (const std::invalid_argument& failure) {
      EXPECT_NE(std::string(failure.what()).find("not valid UTF-8"), std::string::npos);
    }
  }
}

TEST(WideTextFailureTest, LoneSurrogateBecomesReplacementCharacter) {
  // The single unit D800 comes back as U+FFFD, three bytes in UTF-8.
  EXPECT_EQ(utf8_from_wide(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace harvolin
