/*
 * Reads a control's text with room for the terminating NUL, which the final resize drops again.
 */
#include "win32_window/control_text.h"

namespace harvolin {

std::wstring control_text(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace harvolin
