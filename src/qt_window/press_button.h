#ifndef HARVOLIN_QT_WINDOW_PRESS_BUTTON_H_
#define HARVOLIN_QT_WINDOW_PRESS_BUTTON_H_

#include <QPushButton>

#include <functional>

class QMouseEvent;

namespace harvolin {

/// A push button whose one action runs when the primary (left) mouse button
/// goes down on it, at once, not on the release. Nothing else starts the
/// action: not the keyboard (Space, Return, Enter), not other mouse buttons,
/// and not the clicked()/pressed() signals, to which nothing is connected.
///
/// The action is called from mousePressEvent(), which is where the toolkit
/// hands control to the program for this button; it must not throw (the
/// window's action, CalculationPress::press(), reports its own failures). A
/// press that reaches the button while its action runs (posted within the
/// program and delivered while the action lets the loop send its cursor) is
/// handed to the action too, which ignores it; the button stays drawn down
/// until the outer press ends.
class PressButton : public QPushButton {
  Q_OBJECT

 public:
  /// A button showing `text`, owned by `parent`, with no action yet.
  PressButton(const QString& text, QWidget* parent);

  /// Makes `action` the button's action.
  void bind_press(std::function<void()> action);

 protected:
  /// Qt delivers the second press of a double click as a double-click event,
  /// which QWidget's default handler passes on here, so every press of the
  /// primary button runs the action once.
  void mousePressEvent(QMouseEvent* event) override;

 private:
  /// Runs the action with the button drawn down, and leaves it drawn as it
  /// was before the press.
  void dispatch_press();

  std::function<void()> action_;
};

}  // namespace harvolin

#endif  // HARVOLIN_QT_WINDOW_PRESS_BUTTON_H_
