#ifndef HARVOLIN_TEXT_WIDE_TEXT_WIN32_H_
#define HARVOLIN_TEXT_WIDE_TEXT_WIN32_H_

#include <string>
#include <string_view>

namespace harvolin {

/// `text`, UTF-8, as the UTF-16 text Windows' wide functions take. Throws
/// std::invalid_argument when `text` is not valid UTF-8.
std::wstring wide_from_utf8(std::string_view text);

/// `text`, UTF-16 from a wide Windows function, as UTF-8. A lone surrogate
/// becomes U+FFFD.
std::string utf8_from_wide(std::wstring_view text);

}  // namespace harvolin

#endif  // HARVOLIN_TEXT_WIDE_TEXT_WIN32_H_
