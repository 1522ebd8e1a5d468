#ifndef HARVOLIN_WIN32_WINDOW_BUSY_CURSOR_H_
#define HARVOLIN_WIN32_WINDOW_BUSY_CURSOR_H_

#include <windows.h>

namespace harvolin {

/// The wait cursor while work holds the thread's message loop: set on
/// construction, and the earlier cursor put back on destruction, also when
/// an exception unwinds past it. Nothing is dispatched meanwhile, so no
/// WM_SETCURSOR puts another cursor in its place; a window that does
/// dispatch meanwhile answers WM_SETCURSOR with wait_cursor() while one
/// lives.
class BusyCursor {
 public:
  /// Shows the wait cursor now, without dispatching any message.
  BusyCursor();
  /// Restores the earlier cursor.
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

  /// The system's wait cursor (IDC_WAIT).
  static HCURSOR wait_cursor();

 private:
  HCURSOR earlier_;
};

}  // namespace harvolin

#endif  // HARVOLIN_WIN32_WINDOW_BUSY_CURSOR_H_
