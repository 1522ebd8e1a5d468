#ifndef HARVOLIN_QT_WINDOW_BUSY_CURSOR_H_
#define HARVOLIN_QT_WINDOW_BUSY_CURSOR_H_

namespace harvolin {

/// The wait cursor over all of the program's windows while work holds the
/// event loop: pushed on construction onto the application's stack of
/// override cursors and popped on destruction, also when an exception
/// unwinds past it. An override cursor pushed by someone else stays where it
/// is.
class BusyCursor {
 public:
  /// Shows the wait cursor and hands the change to the window system at once,
  /// without delivering user input.
  BusyCursor();
  /// Restores the earlier cursor.
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace harvolin

#endif  // HARVOLIN_QT_WINDOW_BUSY_CURSOR_H_
