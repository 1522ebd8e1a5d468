#ifndef HARVOLIN_TEXT_UTF8_TEXT_H_
#define HARVOLIN_TEXT_UTF8_TEXT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace harvolin {

/// One character read from UTF-8: its code point and how many bytes it took.
struct Utf8Character {
  char32_t code_point = 0;
  std::size_t length = 0;
};

/// The character at the start of `text` when it starts with a well-formed
/// UTF-8 sequence; nothing when it does not (see decode_utf8), or when
/// `text` is empty.
std::optional<Utf8Character> decode_utf8_character(std::string_view text);

/// The code points of `text` when it is well-formed UTF-8; nothing when it
/// is not: a stray continuation byte, a sequence cut short, an overlong
/// form, a surrogate or a code point beyond U+10FFFF anywhere in it.
std::optional<std::u32string> decode_utf8(std::string_view text);

/// How many UTF-16 code units `text` takes (two for a character beyond
/// U+FFFF, one for any other) when it is well-formed UTF-8; nothing when it
/// is not (see decode_utf8).
std::optional<std::size_t> utf16_length(std::string_view text);

/// The longest start of `text` of at most `most_bytes` bytes that does not
/// end inside a character: `text` itself when it is that short, else cut
/// before byte `most_bytes` or, where that byte continues a character, before
/// the byte that starts it. Text that is no UTF-8 is cut the same way.
std::string_view utf8_prefix(std::string_view text, std::size_t most_bytes);

}  // namespace harvolin

#endif  // HARVOLIN_TEXT_UTF8_TEXT_H_
