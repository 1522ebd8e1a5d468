#include "qt_window/type_ahead.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>

namespace harvolin {
namespace {

/// Eats the user's input to every object of the application while it lives
/// (an event filter of the application, which sees each event before its
/// receiver does).
class InputEater : public QObject {
 public:
  InputEater() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputEater() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputEater(const InputEater&) = delete;
  InputEater& operator=(const InputEater&) = delete;

  bool eventFilter(QObject* /*receiver*/, QEvent* event) override {
    if (!is_user_input(*event)) return false;
    // Refused, so that the window system keeps a window it asked to close.
    if (event->type() == QEvent::Close) event->ignore();
    return true;
  }
};

}  // namespace

bool is_user_input(const QEvent& event) {
  switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
      return true;
    case QEvent::Close:
      // The window system's close request (the close box, Alt+F4 in the
      // window manager), not a close() of the program's own.
      return event.spontaneous();
    default:
      // Mere pointer moves, enter and leave carry no request: they keep
      // the hover state true to where the pointer is.
      return false;
  }
}

void drop_type_ahead() {
  const InputEater eater;
  // Handles what waits, has the platform fetch what the display server still
  // holds for the program (on X11 a round trip: every event the server had
  // sent before its answer has arrived), and handles that too.
  QGuiApplication::sync();
  QCoreApplication::processEvents();
}

}  // namespace harvolin
