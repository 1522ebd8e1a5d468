/*
 * Turns a width in characters into pixels by the widget's own font, then resizes the widget to it.
 * For the line edit and the button, the style adds its frame through sizeFromContents, fed with an
 * option filled from the live widget; the label takes the plain product.
 */
#include "qt_window/widget_sizing.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

namespace harvolin {

int character_units(const QWidget& widget, int characters) {
  return characters * widget.fontMetrics().horizontalAdvance(QLatin1Char('x'));
}

void set_width_in_chars(QLineEdit& entry, int characters) {
  const QMargins text_margins = entry.textMargins();
  // With an "x" 7 pixels wide, 10 characters and no text margins, this is 10 * 7 + 2 * 2 = 74,
  // before the frame.
  const int text_area = character_units(entry, characters) + 2 * kLineEditInnerMargin +
                        text_margins.left() + text_margins.right();
  QStyleOptionFrame option;
  option.initFrom(&entry);
  option.lineWidth = entry.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &entry);
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  option.features = QStyleOptionFrame::None;
  const QSize size = entry.style()->sizeFromContents(
      QStyle::CT_LineEdit, &option, QSize(text_area, entry.sizeHint().height()), &entry);
  entry.resize(size.width(), entry.sizeHint().height());
}

void set_width_in_chars(QPushButton& button, int characters) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  const QSize size = button.style()->sizeFromContents(
      QStyle::CT_PushButton, &option,
      QSize(character_units(button, characters), button.sizeHint().height()), &button);
  button.resize(size.width(), button.sizeHint().height());
}

void set_width_in_chars(QLabel& label, std::optional<int> characters) {
  // Fitting comes first because the resize below keeps the height it sets.
  label.adjustSize();
  if (characters) label.resize(character_units(label, *characters), label.height());
}

}  // namespace harvolin
