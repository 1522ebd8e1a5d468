#ifndef HARVOLIN_QT_WINDOW_HARVOLIN_APPLICATION_H_
#define HARVOLIN_QT_WINDOW_HARVOLIN_APPLICATION_H_

#include <QApplication>

namespace harvolin {

/// The program's QApplication. Its notify() is the last safety net of the
/// event loop: an exception that escapes an event handler is caught there,
/// reported on standard error in the same form as a failed button handler
/// ("Exception in event dispatch ...") and the loop goes on. The button's
/// own handler catches its failures before they reach this point.
class HarvolinApplication : public QApplication {
  Q_OBJECT

 public:
  HarvolinApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace harvolin

#endif  // HARVOLIN_QT_WINDOW_HARVOLIN_APPLICATION_H_
