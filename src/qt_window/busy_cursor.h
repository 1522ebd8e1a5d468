#ifndef HARVOLIN_QT_WINDOW_BUSY_CURSOR_H_
#define HARVOLIN_QT_WINDOW_BUSY_CURSOR_H_

namespace harvolin {

/// The wait cursor over all of the program's windows while work holds the
/// event loop. It is pushed once, on construction, onto the application's
/// stack of override cursors and popped exactly once: by release() or, at
/// the latest, by the destructor, also when an exception unwinds past it.
/// An override cursor pushed by someone else stays where it is.
class BusyCursor {
 public:
  /// Shows the wait cursor and hands the change to the window system at once,
  /// without delivering user input.
  BusyCursor();
  /// Restores the earlier cursor unless release() already has.
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

  /// Restores the earlier cursor now; later calls do nothing.
  void release();

 private:
  bool held_ = true;
};

}  // namespace harvolin

#endif  // HARVOLIN_QT_WINDOW_BUSY_CURSOR_H_
