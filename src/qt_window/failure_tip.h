#ifndef HARVOLIN_QT_WINDOW_FAILURE_TIP_H_
#define HARVOLIN_QT_WINDOW_FAILURE_TIP_H_

#include <QLabel>
#include <QString>

class QEvent;
class QObject;
class QWidget;

namespace harvolin {

/// A failed run's reason, shown as a tool tip just below the widget it
/// belongs to: a window of its own that takes no focus and needs no answer,
/// in the colours of the style's tool tips. It stays until the user's next
/// key press or click in any of the program's windows, or hide().
class FailureTip : public QLabel {
 public:
  FailureTip();
  ~FailureTip() override;
  FailureTip(const FailureTip&) = delete;
  FailureTip& operator=(const FailureTip&) = delete;

  /// Shows `reason` below `widget`, replacing what showed before.
  void show_below(QWidget& widget, const QString& reason);

 protected:
  /// Hides the tip at a key press or a mouse press anywhere in the program.
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace harvolin

#endif  // HARVOLIN_QT_WINDOW_FAILURE_TIP_H_
