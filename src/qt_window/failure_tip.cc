/*
 * Shows a text in a tool-tip window of its own and, by filtering the application's events for as
 * long as it lives, hides it at the next press.
 */
#include "qt_window/failure_tip.h"

#include <QApplication>
#include <QEvent>
#include <QPoint>
#include <QStyle>
#include <QWidget>

namespace harvolin {
namespace {

/// The widest a tip grows before it wraps its text, in pixels.
constexpr int kMaxTipWidth = 420;

}  // namespace

FailureTip::FailureTip() : QLabel(nullptr, Qt::ToolTip | Qt::BypassGraphicsProxyWidget) {
  setObjectName(QStringLiteral("FailureTip"));
  setForegroundRole(QPalette::ToolTipText);
  setBackgroundRole(QPalette::ToolTipBase);
  setPalette(QPalette(QApplication::palette("QTipLabel")));
  setAutoFillBackground(true);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setMargin(1 + style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this));
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // A filter on the application sees events bound for other objects too, so the application object
  // must exist before the tip and outlive it.
  qApp->installEventFilter(this);
}

FailureTip::~FailureTip() { qApp->removeEventFilter(this); }

void FailureTip::show_below(QWidget& widget, const QString& reason) {
  setText(reason);
  setMaximumWidth(kMaxTipWidth);
  // Sized after the text and the width cap are set, so a short reason does not keep a longer one's
  // size.
  adjustSize();
  move(widget.mapToGlobal(QPoint(0, widget.height())));
  show();
}

bool FailureTip::eventFilter(QObject* watched, QEvent* event) {
  if (isVisible()) {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::NonClientAreaMouseButtonPress:
        hide();
        break;
      default:
        break;
    }
  }
  // The base class returns false, so the press that hides the tip still reaches its receiver.
  return QLabel::eventFilter(watched, event);
}

}  // namespace harvolin
