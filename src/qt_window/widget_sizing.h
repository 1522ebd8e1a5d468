#ifndef HARVOLIN_QT_WINDOW_WIDGET_SIZING_H_
#define HARVOLIN_QT_WINDOW_WIDGET_SIZING_H_

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace harvolin {

/// The pixels QLineEdit keeps between its contents rectangle (the style's
/// SE_LineEditContents less the text margins) and its text, on each side.
/// Qt offers no public measure of it; the tests check it against where a
/// line edit really draws its text.
inline constexpr int kLineEditInnerMargin = 2;

/// `characters` in the unit Qt itself measures a line edit's width in
/// (QLineEdit::sizeHint() is 17 of them): the advance of "x" in the widget's
/// own font. (25 digits of Qt's default font, wider than an "x", would run
/// past the window's fixed 270 pixels.)
int character_units(const QWidget& widget, int characters);

/// Sizes `entry` so that its text area is `characters` wide: the text width
/// plus the line edit's inner and text margins, grown by the style's frame,
/// as QLineEdit::sizeHint() reckons. The height stays the style's usual one.
void set_width_in_chars(QLineEdit& entry, int characters);

/// Sizes `button` so that its label area is `characters` wide, grown by the
/// style's bevel and margins. The height stays the usual one.
void set_width_in_chars(QPushButton& button, int characters);

/// Sizes `label` to fit its text, or to a text area `characters` wide.
void set_width_in_chars(QLabel& label, std::optional<int> characters);

}  // namespace harvolin

#endif  // HARVOLIN_QT_WINDOW_WIDGET_SIZING_H_
