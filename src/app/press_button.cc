#include "app/press_button.h"

#include <QMouseEvent>
#include <QScopedValueRollback>

#include <utility>

#include "app/handler_report.h"

namespace harvolin {

PressButton::PressButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void PressButton::bind_press(std::string handler_name, std::function<void()> action,
                             std::ostream& err) {
  handler_name_ = std::move(handler_name);
  action_ = std::move(action);
  err_ = &err;
}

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
  if (running_) return;  // the action never runs inside itself
  dispatch_press();
}

void PressButton::dispatch_press() {
  const QScopedValueRollback<bool> running(running_, true);
  // Drawn pressed while the run holds the event loop; the run blocks
  // repainting, so paint now.
  setDown(true);
  repaint();
  run_handler("button handler " + handler_name_, action_, *err_);
  // The release happened while the run or its modal dialog held the input,
  // so nothing else will draw the button up again.
  setDown(false);
}

}  // namespace harvolin
