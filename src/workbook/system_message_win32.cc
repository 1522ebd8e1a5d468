/*
 * Gives the text of a Windows error code in UTF-8: system_message() fetches the system's UTF-16
 * wording, trims it and converts it with utf8_of().
 */
#include "workbook/system_message_win32.h"

#include <windows.h>

#include <string>

namespace harvolin {

std::string utf8_of(std::wstring_view text) {
  if (text.empty()) return {};
  const int wide_length = static_cast<int>(text.size());
  // With no output buffer the call only measures; given an explicit length, it counts no
  // terminating NUL.
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), wide_length, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), wide_length, result.data(), length, nullptr,
                        nullptr);
  return result;
}

std::string system_message(unsigned long error) {
  wchar_t* buffer = nullptr;
  // The system allocates the text and stores its address in `buffer`, hence the cast; LocalFree()
  // must release it once copied.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0) return "system error " + std::to_string(error);
  std::wstring text(buffer, length);
  ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  return utf8_of(text);
}

}  // namespace harvolin
