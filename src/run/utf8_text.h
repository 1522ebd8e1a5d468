#ifndef HARVOLIN_RUN_UTF8_TEXT_H_
#define HARVOLIN_RUN_UTF8_TEXT_H_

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

}  // namespace harvolin

#endif  // HARVOLIN_RUN_UTF8_TEXT_H_
