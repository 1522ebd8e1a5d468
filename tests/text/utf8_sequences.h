/*
 * Gives the tests of UTF-8 decoding one shared table of byte sequences, each with the result a
 * strict decoder must return, and a hexadecimal printer to name the bytes in failure messages. A
 * well-formed row carries its code points and a malformed one carries nothing, so a single
 * comparison of optionals checks both acceptance and content. The table and the printer are
 * inline, so several test sources can include them in one program.
 */
#ifndef HARVOLIN_TESTS_TEXT_UTF8_SEQUENCES_H_
#define HARVOLIN_TESTS_TEXT_UTF8_SEQUENCES_H_

#include <optional>
#include <string>
#include <string_view>

// Byte sequences of UTF-8, well-formed and not, with the code points a strict
// decoder reads from them.
namespace harvolin::test {

/// `text`'s bytes in hexadecimal, each followed by a space.
inline std::string hex_bytes(std::string_view text) {
  std::string shown;
  for (const char byte : text) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    // Plain char may be signed, and a negative value would index before the digits. 0xC3 splits
    // into 12 and 3 and is shown as C3.
    const auto b = static_cast<unsigned char>(byte);
    shown += {kDigits[b >> 4], kDigits[b & 0xF], ' '};
  }
  return shown;
}

/// A byte sequence and what it decodes to.
struct Sequence {
  const char* what;
  std::string_view bytes;
  // An empty string is a result too: the empty text decodes to it and is not malformed.
  std::optional<std::u32string> code_points;  // nothing: malformed
};

using namespace std::string_view_literals;

// The sv suffix takes the length from the literal, so a NUL inside stays part of the bytes. A
// literal is split where a hex digit follows an escape, since \x80A would be read as one escape.
inline const Sequence kSequences[] = {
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

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_TEXT_UTF8_SEQUENCES_H_
