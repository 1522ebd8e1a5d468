/*
 * Converts text between UTF-8 and Windows' UTF-16, asking the system for the result's length in a
 * first call and filling a string of that length in a second.
 */
#include "text/wide_text_win32.h"

#include <windows.h>

#include <limits>
#include <stdexcept>

namespace harvolin {
namespace {

/// The length of `text` as the int the conversion functions take.
template <class Char>
int checked_length(std::basic_string_view<Char> text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::length_error("A text of " + std::to_string(text.size()) +
                            " characters is too long for Windows.");
  }
  return static_cast<int>(text.size());
}

}  // namespace

std::wstring wide_from_utf8(std::string_view text) {
  // Windows' converters fail on a length of zero, which the check below would report as invalid
  // UTF-8, so empty text is answered here.
  if (text.empty()) return {};
  const int length = checked_length(text);
  const int wide_length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (wide_length == 0) {
    throw std::invalid_argument("The text \"" + std::string(text) + "\" is not valid UTF-8.");
  }
  // With an explicit input length no terminating NUL is counted: the two bytes of U+00E9 give a
  // wide_length of 1 and a string of one unit.
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(),
                      wide_length);
  return wide;
}

std::string utf8_from_wide(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = checked_length(text);
  const int utf8_length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(utf8_length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), utf8_length, nullptr,
                      nullptr);
  return utf8;
}

}  // namespace harvolin
