#include "qt_window/main_window.h"

#include <QDir>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include <limits>
#include <stdexcept>
#include <string>

#include "window/window_layout.h"

namespace harvolin {
namespace {

/// QLineEdit keeps this many pixels between its frame and its text on each
/// side, in addition to its textMargins() (QLineEditPrivate::horizontalMargin).
constexpr int kLineEditInnerMargin = 2;

QString from_utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// A width "in characters" is in the unit Qt itself measures a line edit's
/// width in (QLineEdit::sizeHint() is 17 of them): the advance of "x" in the
/// widget's own font. (25 digits of Qt's default font, wider than an "x",
/// would run past the window's fixed 270 pixels.)
int character_units(const QWidget& widget, int characters) {
  return characters * widget.fontMetrics().horizontalAdvance(QLatin1Char('x'));
}

/// Sizes `entry` so that its text area is `characters` wide: the text width
/// plus the line edit's inner and text margins, grown by the style's frame,
/// as QLineEdit::sizeHint() reckons. The height stays the style's usual one.
void set_width_in_chars(QLineEdit& entry, int characters) {
  const QMargins text_margins = entry.textMargins();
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

/// Sizes `button` so that its label area is `characters` wide, grown by the
/// style's bevel and margins. The height stays the usual one.
void set_width_in_chars(QPushButton& button, int characters) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  const QSize size = button.style()->sizeFromContents(
      QStyle::CT_PushButton, &option,
      QSize(character_units(button, characters), button.sizeHint().height()), &button);
  button.resize(size.width(), button.sizeHint().height());
}

/// Sizes `label` to fit its text, or to a text area `characters` wide.
void set_width_in_chars(QLabel& label, std::optional<int> characters) {
  label.adjustSize();
  if (characters) label.resize(character_units(label, *characters), label.height());
}

/// The widget `described` says, owned by `parent`, named, sized and placed.
QWidget* create_widget(const WidgetDescription& described, QWidget* parent) {
  const QString text = from_utf8(described.text);
  QWidget* widget = nullptr;
  switch (described.kind) {
    case WidgetKind::kLabel: {
      auto* label = new QLabel(text, parent);
      set_width_in_chars(*label, described.width_in_chars);
      widget = label;
      break;
    }
    case WidgetKind::kEntry: {
      auto* entry = new QLineEdit(text, parent);
      // Whatever is typed or pasted is kept whole, never cut at a length:
      // a cut text would silently become another number.
      entry->setMaxLength(std::numeric_limits<int>::max());
      if (described.width_in_chars) set_width_in_chars(*entry, *described.width_in_chars);
      widget = entry;
      break;
    }
    case WidgetKind::kButton: {
      auto* button = new PressButton(text, parent);
      if (described.width_in_chars) set_width_in_chars(*button, *described.width_in_chars);
      widget = button;
      break;
    }
  }
  widget->setObjectName(from_utf8(described.name));
  widget->move(described.position.x, described.position.y);
  return widget;
}

/// Gives `window` the described title and client size and creates its
/// widgets in order.
QList<QWidget*> build_window(const WindowLayout& layout, QWidget& window) {
  window.setWindowTitle(from_utf8(layout.title));
  window.resize(layout.client_size.width, layout.client_size.height);
  QList<QWidget*> widgets;
  for (const WidgetDescription& described : layout.widgets) {
    widgets.append(create_widget(described, &window));
  }
  return widgets;
}

/// The widget of `widgets` named `name`, which must be a `Widget`.
template <class Widget>
Widget* widget_named(const QList<QWidget*>& widgets, std::string_view name) {
  for (QWidget* widget : widgets) {
    if (widget->objectName() == from_utf8(name)) {
      if (auto* typed = qobject_cast<Widget*>(widget)) return typed;
    }
  }
  throw std::logic_error("The window lacks the widget " + std::string(name) + " of kind " +
                         Widget::staticMetaObject.className() + ".");
}

/// The program's icon: harvolin.svg rendered at several sizes and embedded
/// in the program (see CMakeLists.txt), so the window has it whether the
/// program runs from the build tree or installed, with or without Qt's SVG
/// support.
QIcon program_icon() {
  QIcon icon;
  const QDir embedded(QStringLiteral(":/harvolin"), QStringLiteral("harvolin-*.png"));
  for (const QString& name : embedded.entryList(QDir::Files)) {
    icon.addFile(embedded.filePath(name));
  }
  return icon;
}

}  // namespace

MainWindow::MainWindow(std::ostream& out, std::ostream& err, RandomEngine& engine)
    : QWidget(nullptr),
      widgets_(build_window(main_window_layout(), *this)),
      Label1(widget_named<QLabel>(widgets_, "Label1")),
      EditBox1(widget_named<QLineEdit>(widgets_, kCyclesEntryName)),
      Label2(widget_named<QLabel>(widgets_, "Label2")),
      EditBox2(widget_named<QLineEdit>(widgets_, kKazuEntryName)),
      Button(widget_named<PressButton>(widgets_, kCalculationButtonName)),
      press_(*this, out, err, engine) {
  setObjectName("root");
  setWindowIcon(program_icon());
  // A label names its entry: its text is the entry's accessible name.
  for (const WidgetDescription& described : main_window_layout().widgets) {
    if (described.labels.empty()) continue;
    widget_named<QLabel>(widgets_, described.name)
        ->setBuddy(widget_named<QWidget>(widgets_, described.labels));
  }
  Button->bind_press([this] { press_.press(); });
}

std::string MainWindow::cycle_text() const { return EditBox1->text().toStdString(); }

std::string MainWindow::kazu_text() const { return EditBox2->text().toStdString(); }

std::string MainWindow::show_info(std::string_view title, std::string_view message) {
  QMessageBox box(QMessageBox::Information, from_utf8(title), from_utf8(message),
                  QMessageBox::Ok, this);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  // Its only button, whichever way it was closed.
  return "ok";
}

void MainWindow::busy_cue_on() { busy_cursor_.emplace(); }

void MainWindow::busy_cue_off() { busy_cursor_.reset(); }

void MainWindow::select_entry(std::string_view entry_name) {
  QLineEdit* entry = widget_named<QLineEdit>(widgets_, entry_name);
  entry->setFocus(Qt::OtherFocusReason);
  entry->selectAll();
}

void MainWindow::show_failure(std::string_view widget_name, std::string_view reason) {
  failure_tip_.show_below(*widget_named<QWidget>(widgets_, widget_name), from_utf8(reason));
}

void MainWindow::hide_failure() { failure_tip_.hide(); }

}  // namespace harvolin
