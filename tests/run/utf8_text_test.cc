// The decoder must accept exactly the texts that ICU's strict U8_NEXT
// accepts, with the same code points.

#include "run/utf8_text.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace harvolin {
namespace {

/// The code points ICU's U8_NEXT reads from `text`; nothing on any error.
std::optional<std::u32string> decode_with_icu(std::string_view text) {
  std::u32string code_points;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return std::nullopt;
    code_points.push_back(static_cast<char32_t>(c));
  }
  return code_points;
}

std::string hex_bytes(std::string_view text) {
  std::string shown;
  for (const char byte : text) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    const auto b = static_cast<unsigned char>(byte);
    shown += {kDigits[b >> 4], kDigits[b & 0xF], ' '};
  }
  return shown;
}

struct Sequence {
  const char* what;
  std::string_view bytes;
  std::optional<std::u32string> code_points;  // nothing: malformed
};

using namespace std::string_view_literals;

const Sequence kSequences[] = {
    {"empty text", ""sv, U""},
    {"ASCII with a NUL", "a\0\x7F"sv, std::u32string(U"a\0\x7F", 3)},
    {"smallest two-byte", "\xC2\x80"sv, U"\u0080"},
    {"largest two-byte", "\xDF\xBF"sv, U"\u07FF"},
    {"smallest three-byte", "\xE0\xA0\x80"sv, U"\u0800"},
    {"last before the surrogates", "\xED\x9F\xBF"sv, U"\uD7FF"},
    {"first after the surrogates", "\xEE\x80\x80"sv, U"\uE000"},
    {"noncharacter U+FFFF", "\xEF\xBF\xBF"sv, U"\uFFFF"},
    {"smallest four-byte", "\xF0\x90\x80\x80"sv, U"\U00010000"},
    {"largest code point", "\xF4\x8F\xBF\xBF"sv, U"\U0010FFFF"},
    {"mixed lengths", "1\xEF\xBC\x92\xF0\x9D\x9F\x91"sv, U"1\uFF12\U0001D7D1"},
    {"stray continuation", "\x80"sv, std::nullopt},
    {"stray continuation after a character", "a\xBF"sv, std::nullopt},
    {"overlong NUL", "\xC0\x80"sv, std::nullopt},
    {"overlong two-byte", "\xC1\xBF"sv, std::nullopt},
    {"overlong three-byte", "\xE0\x9F\xBF"sv, std::nullopt},
    {"overlong four-byte", "\xF0\x8F\xBF\xBF"sv, std::nullopt},
    {"first surrogate", "\xED\xA0\x80"sv, std::nullopt},
    {"last surrogate", "\xED\xBF\xBF"sv, std::nullopt},
    {"just beyond U+10FFFF", "\xF4\x90\x80\x80"sv, std::nullopt},
    {"lead byte F5", "\xF5\x80\x80\x80"sv, std::nullopt},
    {"five-byte form", "\xF8\x88\x80\x80\x80"sv, std::nullopt},
    {"byte FE", "\xFE"sv, std::nullopt},
    {"byte FF", "\xFF"sv, std::nullopt},
    {"two-byte cut short", "12\xC3"sv, std::nullopt},
    {"three-byte cut short", "\xE3\x80"sv, std::nullopt},
    {"four-byte cut short", "\xF0\x9F\x98"sv, std::nullopt},
    {"cut short by ASCII", "\xE3\x80" "A"sv, std::nullopt},
    {"cut short by a lead byte", "\xC3\xC3\xA9"sv, std::nullopt},
};

TEST(Utf8Text, KnownSequencesDecodeAsIcuDecodesThem) {
  for (const Sequence& sequence : kSequences) {
    SCOPED_TRACE(std::string(sequence.what) + ": " + hex_bytes(sequence.bytes));
    EXPECT_EQ(decode_with_icu(sequence.bytes), sequence.code_points) << "ICU differs from the case";
    EXPECT_EQ(decode_utf8(sequence.bytes), sequence.code_points);
  }
}

TEST(Utf8Text, EveryTextOfUpToThreeBytesDecodesAsWithIcu) {
  std::size_t differing = 0;
  std::string text;
  const auto check = [&] {
    if (decode_utf8(text) != decode_with_icu(text) && differing++ < 10) {
      ADD_FAILURE() << "bytes " << hex_bytes(text);
    }
  };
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
