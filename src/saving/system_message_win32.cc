/*
 * Turns a Windows error code into the system's own message in UTF-8, or "system error <number>"
 * when the lookup fails.
 */
#include "saving/system_message_win32.h"

#include <windows.h>

#include <string>

#include "text/wide_text_win32.h"

namespace harvolin {

std::string system_message(unsigned long error) {
  wchar_t* buffer = nullptr;
  // ALLOCATE_BUFFER makes the call store a new buffer's address in `buffer`, hence the cast;
  // LocalFree must release it.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0) return "system error " + std::to_string(error);
  std::wstring text(buffer, length);
  ::LocalFree(buffer);
  // System messages usually end in "\r\n".
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  return utf8_from_wide(text);
}

}  // namespace harvolin
