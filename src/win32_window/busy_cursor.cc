#include "win32_window/busy_cursor.h"

namespace harvolin {

BusyCursor::BusyCursor() : earlier_(SetCursor(wait_cursor())) {}

BusyCursor::~BusyCursor() {
  // A thread that never set a cursor has none to put back; the arrow is what
  // its windows show, and the next mouse move asks them anyway.
  SetCursor(earlier_ != nullptr ? earlier_ : LoadCursorW(nullptr, IDC_ARROW));
}

HCURSOR BusyCursor::wait_cursor() { return LoadCursorW(nullptr, IDC_WAIT); }

}  // namespace harvolin
