// The decoder reads well-formed UTF-8 as its code points and refuses every
// malformed text, and so do the helpers built on it. Its comparison with ICU
// is in utf8_text_icu_test.cc.

#include "text/utf8_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "utf8_sequences.h"

namespace harvolin {
namespace {

TEST(Utf8Text, KnownSequencesDecodeToTheirCodePoints) {
  for (const test::Sequence& sequence : test::kSequences) {
    SCOPED_TRACE(std::string(sequence.what) + ": " + test::hex_bytes(sequence.bytes));
    EXPECT_EQ(decode_utf8(sequence.bytes), sequence.code_points);
  }
}

TEST(Utf8Text, TheUtf16LengthCountsTwoUnitsBeyondTheBasicPlaneAndRefusesMalformedText) {
  for (const test::Sequence& sequence : test::kSequences) {
    SCOPED_TRACE(std::string(sequence.what) + ": " + test::hex_bytes(sequence.bytes));
    std::optional<std::size_t> units;
    if (sequence.code_points) {
      units = 0;
      for (const char32_t c : *sequence.code_points) *units += c > 0xFFFF ? 2 : 1;
    }
    EXPECT_EQ(utf16_length(sequence.bytes), units);
  }
}

TEST(Utf8Text, APrefixEndsBetweenCharacters) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view text;
    std::size_t most_bytes;
    std::string_view prefix;
  } cases[] = {
      {"abc"sv, 5, "abc"sv},
      {"abc"sv, 3, "abc"sv},
      {"abc"sv, 2, "ab"sv},
      {"abc"sv, 0, ""sv},
      {"a\u3042b"sv, 4, "a\u3042"sv},   // あ takes bytes 1 to 3
      {"a\u3042b"sv, 3, "a"sv},
      {"a\u3042b"sv, 2, "a"sv},
      {"a\U0001F600"sv, 4, "a"sv},       // 😀 takes bytes 1 to 4
      {"\u3042\u3044"sv, 2, ""sv},
      {"ab\x80\x80" "c"sv, 3, "a"sv},  // stray continuation bytes go with the byte before
      {"\xFF\xFEx"sv, 1, "\xFF"sv},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_prefix(c.text, c.most_bytes), c.prefix)
        << test::hex_bytes(c.text) << "at most " << c.most_bytes;
  }
}

}  // namespace
}  // namespace harvolin
