#ifndef HARVOLIN_RUN_UTF8_TEXT_H_
#define HARVOLIN_RUN_UTF8_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace harvolin {

/// The code points of `text` when it is well-formed UTF-8; nothing when it
/// is not: a stray continuation byte, a sequence cut short, an overlong
/// form, a surrogate or a code point beyond U+10FFFF anywhere in it.
std::optional<std::u32string> decode_utf8(std::string_view text);

}  // namespace harvolin

#endif  // HARVOLIN_RUN_UTF8_TEXT_H_
