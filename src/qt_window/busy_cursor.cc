#include "qt_window/busy_cursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>

namespace harvolin {

BusyCursor::BusyCursor() {
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  // The work that follows holds the event loop for seconds, and some
  // platforms only queue the new cursor until the loop's next round: Qt's X11
  // platform sends it at once, but its Wayland platform sends its requests
  // when the event dispatcher wakes. Without a round here the cursor would
  // leave only with the completion dialog, after it is restored: the user
  // would never see it. One round that does not wait sends it. It delivers
  // only what is not user input (paints, window-system notices, timers):
  // mouse and key events stay queued (Qt keeps them, it does not drop them),
  // so the user's presses cannot re-enter the button and their typing cannot
  // change the entries the work is about to read. The window drops them when
  // the work ends (drop_type_ahead()).
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyCursor::~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace harvolin
