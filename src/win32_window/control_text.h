#ifndef HARVOLIN_WIN32_WINDOW_CONTROL_TEXT_H_
#define HARVOLIN_WIN32_WINDOW_CONTROL_TEXT_H_

#include <windows.h>

#include <string>

namespace harvolin {

/// The whole text of the window or control `control`, as Windows keeps it.
std::wstring control_text(HWND control);

}  // namespace harvolin

#endif  // HARVOLIN_WIN32_WINDOW_CONTROL_TEXT_H_
