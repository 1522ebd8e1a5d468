#ifndef HARVOLIN_APP_PRESS_BUTTON_H_
#define HARVOLIN_APP_PRESS_BUTTON_H_

#include <QPushButton>

#include <functional>
#include <ostream>
#include <string>

class QMouseEvent;

namespace harvolin {

/// A push button whose one action runs when the primary (left) mouse button
/// goes down on it, at once, not on the release. Nothing else starts the
/// action: not the keyboard (Space, Return, Enter), not other mouse buttons,
/// and not the clicked()/pressed() signals, to which nothing is connected.
///
/// The action is called from mousePressEvent(), which is where the toolkit
/// hands control to the program for this button. A failure the action throws
/// is caught there and reported on the given stream, so it never unwinds
/// through the toolkit's frames; the button then goes on serving.
///
/// The action never runs inside itself: a press that reaches the button while
/// its action runs is ignored. (The window system's input waits for the event
/// loop, which the action holds; only an event posted within the program
/// could arrive, while the action lets the loop send its cursor.)
class PressButton : public QPushButton {
  Q_OBJECT

 public:
  /// A button showing `text`, owned by `parent`, with no action yet.
  PressButton(const QString& text, QWidget* parent);

  /// Makes `action` the button's action. `handler_name` names it in the
  /// report of a failure, which goes to `err` (kept by reference).
  void bind_press(std::string handler_name, std::function<void()> action, std::ostream& err);

 protected:
  /// Qt delivers the second press of a double click as a double-click event,
  /// which QWidget's default handler passes on here, so every press of the
  /// primary button runs the action once.
  void mousePressEvent(QMouseEvent* event) override;

 private:
  /// Runs the action, catching and reporting any failure, and leaves the
  /// button drawn up again afterwards.
  void dispatch_press();

  std::string handler_name_;
  std::function<void()> action_;
  std::ostream* err_ = nullptr;
  /// Whether the action is running now.
  bool running_ = false;
};

}  // namespace harvolin

#endif  // HARVOLIN_APP_PRESS_BUTTON_H_
