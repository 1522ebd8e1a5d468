#include "qt_window/press_button.h"

#include <QMouseEvent>

#include <utility>

namespace harvolin {

PressButton::PressButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void PressButton::bind_press(std::function<void()> action) { action_ = std::move(action); }

void PressButton::mousePressEvent(QMouseEvent* event) {
  // Only a primary-button press on the button face starts the action; any
  // other press gets the ordinary QPushButton treatment, which ignores it.
  // The press is not handed to QPushButton, so the button never arms itself
  // for a click on release (the release usually lands on the completion
  // dialog anyway).
  if (event->button() != Qt::LeftButton || !hitButton(event->position().toPoint()) || !action_) {
    QPushButton::mousePressEvent(event);
    return;
  }
  event->accept();
  dispatch_press();
}

void PressButton::dispatch_press() {
  // Up, except for a press delivered while an earlier one's action runs.
  const bool down_before = isDown();
  // Drawn pressed while the run holds the event loop; the run blocks
  // repainting, so paint now.
  setDown(true);
  repaint();
  action_();
  // The release happened while the run or its modal dialog held the input,
  // so nothing else will draw the button up again.
  setDown(down_before);
}

}  // namespace harvolin
