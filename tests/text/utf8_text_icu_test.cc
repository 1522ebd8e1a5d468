// The decoder must accept exactly the texts that ICU's strict U8_NEXT
// accepts, with the same code points. The cases without ICU are in
// utf8_text_test.cc.

#include "text/utf8_text.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "utf8_sequences.h"

namespace harvolin {
namespace {

using test::hex_bytes;
using test::kSequences;
using test::Sequence;
using namespace std::string_view_literals;

/// The code points ICU's U8_NEXT reads from `text`; nothing on any error.
std::optional<std::u32string> decode_with_icu(std::string_view text) {
  std::u32string code_points;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  // There is no step in the loop head because U8_NEXT itself moves i past the bytes it has read.
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT sets a negative value for an ill-formed sequence. One is enough to refuse the whole
    // text: for 61 BF the a already read is dropped.
    if (c < 0) return std::nullopt;
    code_points.push_back(static_cast<char32_t>(c));
  }
  return code_points;
}

TEST(Utf8Text, KnownSequencesDecodeAsIcuDecodesThem) {
  for (const Sequence& sequence : kSequences) {
    SCOPED_TRACE(std::string(sequence.what) + ": " + hex_bytes(sequence.bytes));
    // Checking ICU against the table first tells a wrong row from a wrong decoder when the test
    // fails.
    EXPECT_EQ(decode_with_icu(sequence.bytes), sequence.code_points) << "ICU differs from the case";
    EXPECT_EQ(decode_utf8(sequence.bytes), sequence.code_points);
  }
}

TEST(Utf8Text, EveryTextOfUpToThreeBytesDecodesAsWithIcu) {
  std::size_t differing = 0;
  std::string text;
  const auto check = [&] {
    // The count rises only when the results differ, since && skips the rest otherwise. Ten texts
    // are printed, and the check after the loops reports the total.
    if (decode_utf8(text) != decode_with_icu(text) && differing++ < 10) {
      ADD_FAILURE() << "bytes " << hex_bytes(text);
    }
  };
  // Tries 256 + 65,536 + 16,777,216 texts. The counters are int because an unsigned char would
  // wrap before reaching 256. The empty text is left to the table of known sequences.
  for (int a = 0; a < 256; ++a) {
    text.assign(1, static_cast<char>(a));
    check();
    for (int b = 0; b < 256; ++b) {
      text.assign({static_cast<char>(a), static_cast<char>(b)});
      check();
      for (int c = 0; c < 256; ++c) {
        text.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        check();
      }
    }
  }
  EXPECT_EQ(differing, 0u);
}

// All four-byte texts would be 2^32, so 27 chosen bytes stand for the ranges between them: 27^4
// times 3 tails makes 1,594,323 texts. After F4, for example, 8F is the last second byte allowed
// and 90 the first refused.
TEST(Utf8Text, FourAndFiveByteTextsOfBoundaryBytesDecodeAsWithIcu) {
  // The bytes where the rules of well-formed UTF-8 change.
  constexpr std::array<unsigned char, 27> kBytes = {
      0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
      0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF};
  std::size_t differing = 0;
  for (const unsigned char a : kBytes) {
    for (const unsigned char b : kBytes) {
      for (const unsigned char c : kBytes) {
        for (const unsigned char d : kBytes) {
          // The tail shows where the decoder resumes after four bytes: F0 90 80 80 is accepted
          // with A behind it but refused with another 80.
          for (const std::string_view tail : {""sv, "\x80"sv, "A"sv}) {
            std::string text{char(a), char(b), char(c), char(d)};
            text += tail;
            if (decode_utf8(text) != decode_with_icu(text) && differing++ < 10) {
              ADD_FAILURE() << "bytes " << hex_bytes(text);
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace harvolin
