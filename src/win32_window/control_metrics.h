#ifndef HARVOLIN_WIN32_WINDOW_CONTROL_METRICS_H_
#define HARVOLIN_WIN32_WINDOW_CONTROL_METRICS_H_

#include <windows.h>

#include "win32_window/unique_font.h"
#include "window/window_layout.h"

namespace harvolin {

/// `pixels` as the layout means them, at 96 dpi, scaled to `dpi`.
int scaled(int pixels, UINT dpi);

/// The system's message font at `dpi`, the font of message boxes and
/// dialogs. Throws std::runtime_error when Windows cannot make it.
UniqueFont create_message_font(UINT dpi);

/// Places `control`, the control of the widget described as `described`, at
/// its described position and sizes it for `font`, both at `dpi`: a label
/// fits its text or is its width in characters wide, an entry's text area
/// and a button's label area are their width in characters, and entries and
/// buttons have the usual height of 14 dialog units. A character is Windows'
/// horizontal dialog base unit in `font`.
void place_control(HWND control, const WidgetDescription& described, HFONT font, UINT dpi);

}  // namespace harvolin

#endif  // HARVOLIN_WIN32_WINDOW_CONTROL_METRICS_H_
