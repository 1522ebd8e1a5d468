#include "app/main_window.h"

#include <QDir>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include "app/busy_cursor.h"

namespace harvolin {
namespace {

constexpr int kWindowWidth = 270;
constexpr int kWindowHeight = 150;
constexpr int kEntryWidthInChars = 25;
constexpr int kButtonWidthInChars = 31;

/// QLineEdit keeps this many pixels between its frame and its text on each
/// side, in addition to its textMargins() (QLineEditPrivate::horizontalMargin).
constexpr int kLineEditInnerMargin = 2;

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

QLabel* new_label(const QString& name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

QLineEdit* new_entry(const QString& name, const QString& text, QWidget* parent) {
  auto* entry = new QLineEdit(text, parent);
  entry->setObjectName(name);
  return entry;
}

PressButton* new_button(const QString& name, const QString& text, QWidget* parent) {
  auto* button = new PressButton(text, parent);
  button->setObjectName(name);
  return button;
}

QString from_utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// The lower-case name of the button that closed `box` ("ok").
std::string closing_button_name(const QMessageBox& box) {
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == nullptr || box.standardButton(clicked) == QMessageBox::Ok) {
    // A box with one button treats Escape and the title bar's close as that
    // button.
    return "ok";
  }
  return clicked->text().remove(QLatin1Char('&')).toLower().toStdString();
}

}  // namespace

MainWindow::MainWindow(std::ostream& out, std::ostream& err, RandomEngine& engine)
    : QWidget(nullptr),
      Label1(new_label("Label1", QStringLiteral("サイクル："), this)),
      EditBox1(new_entry("EditBox1", QStringLiteral("300"), this)),
      Label2(new_label("Label2", QStringLiteral("枚数："), this)),
      EditBox2(new_entry("EditBox2", QStringLiteral("100"), this)),
      Button(new_button("Button", QStringLiteral("Calculation"), this)),
      out_(out),
      engine_(engine) {
  setObjectName("root");
  setWindowTitle(QStringLiteral("ハルヴォリン"));
  setWindowIcon(program_icon());
  resize(kWindowWidth, kWindowHeight);

  Label1->adjustSize();
  Label1->move(10, 10);
  set_width_in_chars(*EditBox1, kEntryWidthInChars);
  EditBox1->move(80, 10);
  Label2->adjustSize();
  Label2->move(10, 50);
  set_width_in_chars(*EditBox2, kEntryWidthInChars);
  EditBox2->move(80, 50);
  set_width_in_chars(*Button, kButtonWidthInChars);
  Button->move(20, 100);

  Button->bind_press("calculation_start", [this] { calculation_start(); }, err);
}

void MainWindow::calculation_start() {
  BusyCursor busy;
  // show_info() releases it when the dialog appears; the rollback forgets it
  // before it goes, however the run ends.
  const QScopedValueRollback<BusyCursor*> shown_while_running(busy_cursor_, &busy);
  run_calculation(*this, out_, engine_);
}

std::string MainWindow::cycle_text() const { return EditBox1->text().toStdString(); }

std::string MainWindow::kazu_text() const { return EditBox2->text().toStdString(); }

std::string MainWindow::show_info(std::string_view title, std::string_view message) {
  QMessageBox box(QMessageBox::Information, from_utf8(title), from_utf8(message),
                  QMessageBox::Ok, this);
  // The run is done with the loop: the dialog is for the user to answer, so
  // it shows the normal cursor.
  if (busy_cursor_ != nullptr) busy_cursor_->release();
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  return closing_button_name(box);
}

}  // namespace harvolin
