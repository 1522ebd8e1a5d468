#include "qt_window/main_window.h"

#include <QtTest>

#include <QAccessible>
#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QStyleOptionFrame>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "support/captured_stream.h"
#include "test_suites.h"
#include "window/window_layout.h"
#include "window_test_support.h"

namespace {

using harvolin::test::ModalDialogCloser;
using harvolin::test::override_cursor_name;
using harvolin::test::OverrideCursorsCleared;
using harvolin::test::SeenDialog;
using harvolin::test::CapturedStream;
using harvolin::test::text_of;

using harvolin::described_widget;
using harvolin::main_window_layout;
using harvolin::WidgetDescription;
using harvolin::WidgetKind;

QString from_utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// The Qt class that shows a widget of `kind`.
const char* qt_class_of(WidgetKind kind) {
  switch (kind) {
    case WidgetKind::kLabel:
      return "QLabel";
    case WidgetKind::kEntry:
      return "QLineEdit";
    case WidgetKind::kButton:
      return "QPushButton";
  }
  return "unknown kind";
}

/// The described size of the window's client area.
QSize described_client_size() {
  return QSize(main_window_layout().client_size.width, main_window_layout().client_size.height);
}

/// The described width in characters of the widget `name`, which has one.
int described_width_in_chars(std::string_view name) {
  return described_widget(name).width_in_chars.value();
}

/// Qt's unit of a line edit's width in characters (QLineEdit::sizeHint() is
/// 17 of them): the advance of "x" in the widget's font.
int character_width(const QWidget& widget) {
  return widget.fontMetrics().horizontalAdvance(QLatin1Char('x'));
}

/// Makes `font` the application's default font while it lives, so that a
/// window built meanwhile starts with it.
class ScopedApplicationFont {
 public:
  explicit ScopedApplicationFont(const QFont& font) : earlier_(QApplication::font()) {
    QApplication::setFont(font);
  }
  ~ScopedApplicationFont() { QApplication::setFont(earlier_); }
  ScopedApplicationFont(const ScopedApplicationFont&) = delete;
  ScopedApplicationFont& operator=(const ScopedApplicationFont&) = delete;

 private:
  QFont earlier_;
};

/// The program's window, noting the application's override cursor each time
/// the run reads an entry's text, which it does while it holds the loop.
class CursorWatchingWindow : public harvolin::MainWindow {
 public:
  using harvolin::MainWindow::MainWindow;

  std::string cycle_text() const override {
    seen_while_running_ << override_cursor_name();
    return harvolin::MainWindow::cycle_text();
  }
  std::string kazu_text() const override {
    seen_while_running_ << override_cursor_name();
    return harvolin::MainWindow::kazu_text();
  }

  /// The override cursor at each read, in order.
  const QStringList& seen_while_running() const { return seen_while_running_; }

 private:
  mutable QStringList seen_while_running_;
};

class MainWindowTest : public harvolin::test::WindowTest {
  Q_OBJECT

 private slots:
  void window_has_its_title_size_and_name() {
    QCOMPARE(root_->objectName(), QString("root"));
    QCOMPARE(root_->windowTitle(), from_utf8(main_window_layout().title));
    QCOMPARE(root_->size(), described_client_size());
    QVERIFY(root_->isWindow());
    QVERIFY(root_->layout() == nullptr);
  }

  void widgets_are_created_in_order_with_their_names() {
    QStringList names;
    for (QWidget* child : root_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      names << child->objectName();
    }
    QStringList described_names;
    for (const WidgetDescription& described : main_window_layout().widgets) {
      described_names << from_utf8(described.name);
    }
    QCOMPARE(names, described_names);
    QCOMPARE(root_->Label1->objectName(), QString("Label1"));
    QCOMPARE(root_->EditBox1->objectName(), QString("EditBox1"));
    QCOMPARE(root_->Label2->objectName(), QString("Label2"));
    QCOMPARE(root_->EditBox2->objectName(), QString("EditBox2"));
    QCOMPARE(root_->Button->objectName(), QString("Button"));
  }

  void widget_has_kind_text_and_position_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("position");
    for (const WidgetDescription& described : main_window_layout().widgets) {
      const QString name = from_utf8(described.name);
      QTest::newRow(qPrintable(name))
          << name << QString(qt_class_of(described.kind)) << from_utf8(described.text)
          << QPoint(described.position.x, described.position.y);
    }
  }

  void widget_has_kind_text_and_position() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QPoint, position);
    auto* widget = root_->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(widget != nullptr);
    QVERIFY(widget->inherits(kind.toLatin1().constData()));
    QCOMPARE(widget->parentWidget(), root_.get());
    QCOMPARE(widget->property("text").toString(), text);
    QCOMPARE(widget->pos(), position);
    QVERIFY(widget->isVisible());
  }

  void labels_fit_their_text() {
    for (QLabel* label : {root_->Label1, root_->Label2}) {
      QCOMPARE(label->size(), label->sizeHint());
      QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
    }
    // The labels end before the entries begin.
    QVERIFY(root_->Label1->geometry().right() < root_->EditBox1->x());
    QVERIFY(root_->Label2->geometry().right() < root_->EditBox2->x());
  }

  void entries_are_as_many_characters_wide_as_described() {
    for (QLineEdit* entry : {root_->EditBox1, root_->EditBox2}) {
      const int characters = described_width_in_chars(entry->objectName().toStdString());
      QStyleOptionFrame option;
      option.initFrom(entry);
      option.lineWidth = entry->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, entry);
      const QRect text_rect =
          entry->style()->subElementRect(QStyle::SE_LineEditContents, &option, entry);
      const QMargins margins = entry->textMargins();
      // QLineEdit keeps 2 pixels on each side of the text inside that rect.
      const int text_width = text_rect.width() - margins.left() - margins.right() - 2 * 2;
      QCOMPARE(text_width, characters * character_width(*entry));
      // In the very unit of Qt's own hint, which is 17 characters wide.
      QCOMPARE(entry->width() - entry->sizeHint().width(),
               (characters - 17) * character_width(*entry));
    }
  }

  void button_is_as_many_characters_wide_as_described() {
    const int characters =
        described_width_in_chars(harvolin::kCalculationButtonName) * character_width(*root_->Button);
    // The label area is that wide; the style adds its bevel and margins.
    QVERIFY2(root_->Button->width() >= characters, qPrintable(QString::number(root_->Button->width())));
    QVERIFY2(root_->Button->width() <= characters + 40, qPrintable(QString::number(root_->Button->width())));
  }

  void every_widget_lies_inside_the_client_area_data() {
    QTest::addColumn<QString>("family");
    QTest::newRow("toolkit's default font") << QString();
    // A Japanese desktop's default; Debian package fonts-noto-cjk.
    QTest::newRow("Noto Sans CJK JP") << "Noto Sans CJK JP";
  }

  void every_widget_lies_inside_the_client_area() {
    QFETCH(QString, family);
    QFont font = QApplication::font();
    if (!family.isEmpty()) {
      font.setFamilies({family});
      QVERIFY2(QFontInfo(font).family() == family,
               qPrintable(family + " is not installed (Debian package fonts-noto-cjk); got " +
                          QFontInfo(font).family()));
    }
    const ScopedApplicationFont default_font(font);
    harvolin::MainWindow window(out_, err_, engine_);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QRect client_area = window.rect();
    QCOMPARE(client_area, QRect(QPoint(0, 0), described_client_size()));
    const QList<QWidget*> widgets = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(widgets.size(), static_cast<qsizetype>(main_window_layout().widgets.size()));
    for (const QWidget* widget : widgets) {
      QCOMPARE(QFontInfo(widget->font()).family(), QFontInfo(font).family());
      const QRect place = widget->geometry();
      QVERIFY2(client_area.contains(place),
               qPrintable(QString("%1 spans (%2, %3) to (%4, %5)")
                              .arg(widget->objectName())
                              .arg(place.left())
                              .arg(place.top())
                              .arg(place.right())
                              .arg(place.bottom())));
    }
    // The labels, wider in a CJK font, still end before their entries.
    QVERIFY(window.Label1->geometry().right() < window.EditBox1->x());
    QVERIFY(window.Label2->geometry().right() < window.EditBox2->x());
  }

  void window_shows_the_program_icon() {
    const QIcon icon = root_->windowIcon();
    QVERIFY(!icon.isNull());
    // The sizes a title bar, a task bar and a window switcher ask for.
    for (const int size : {16, 32, 64}) {
      const QImage image = icon.pixmap(size).toImage();
      QVERIFY(!image.isNull());
      int opaque = 0;
      QSet<QRgb> colours;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          const QRgb pixel = image.pixel(x, y);
          if (qAlpha(pixel) == 255) ++opaque;
          colours.insert(pixel);
        }
      }
      // A picture: mostly drawn, in more than a flat colour or two.
      QVERIFY2(opaque >= size * size / 3, qPrintable(QString::number(opaque)));
      QVERIFY2(colours.size() >= 4, qPrintable(QString::number(colours.size())));
    }
  }

  void entries_take_any_text() {
    for (QLineEdit* entry : {root_->EditBox1, root_->EditBox2}) {
      QVERIFY(entry->validator() == nullptr);
      QVERIFY(entry->inputMask().isEmpty());
      QCOMPARE(entry->echoMode(), QLineEdit::Normal);
      QVERIFY(!entry->isReadOnly());
    }
  }

  void widgets_keep_their_places_when_the_window_is_resized() {
    QList<QRect> before;
    for (QWidget* w : root_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) before << w->geometry();
    root_->resize(640, 400);
    QTRY_COMPARE(root_->size(), QSize(640, 400));
    QList<QRect> after;
    for (QWidget* w : root_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) after << w->geometry();
    QCOMPARE(after, before);
  }

  void nothing_is_printed_before_the_button_is_pressed() {
    CapturedStream captured_out(std::cout);
    CapturedStream captured_err(std::cerr);
    {
      // The program's own window, on the standard streams.
      harvolin::MainWindow window;
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      QTest::qWait(50);
    }
    QVERIFY(captured_out.text().empty());
    QVERIFY(captured_err.text().empty());
    QVERIFY(out_.str().empty());
    QVERIFY(err_.str().empty());
    QVERIFY(!QFile::exists("output.xlsx"));
  }

  void closing_the_dialog_with_escape_answers_ok() {
    ModalDialogCloser closer(ModalDialogCloser::Close::PressEscape);
    QTest::mousePress(root_->Button, Qt::LeftButton);
    QCOMPARE(closer.seen().size(), 1);
    QVERIFY2(text_of(out_).endsWith("\nshowinfo ok\n"), qPrintable(text_of(out_)));
    QVERIFY(!root_->Button->isDown());
  }

  void failed_run_is_reported_and_the_window_goes_on_data() {
    QTest::addColumn<QString>("cycle");
    QTest::addColumn<QString>("kazu");
    QTest::addColumn<QString>("refused");
    QTest::newRow("letters in the cycles") << "abc" << "100" << "abc";
    QTest::newRow("letters in the tickets") << "300" << "abc" << "abc";
    QTest::newRow("empty cycles") << "" << "100" << "";
    QTest::newRow("fraction of tickets") << "300" << "3.5" << "3.5";
  }

  void failed_run_is_reported_and_the_window_goes_on() {
    QFETCH(QString, cycle);
    QFETCH(QString, kazu);
    QFETCH(QString, refused);
    root_->EditBox1->setText(cycle);
    root_->EditBox2->setText(kazu);
    {
      ModalDialogCloser closer;
      QTest::mousePress(root_->Button, Qt::LeftButton);
      QVERIFY(closer.seen().isEmpty());
      // Drawn up again as soon as the run has ended, before the release.
      QVERIFY(!root_->Button->isDown());
      QTest::mouseRelease(root_->Button, Qt::LeftButton);
    }
    const QString report = text_of(err_);
    QVERIFY2(report.startsWith("Exception in button handler calculation_start: "), qPrintable(report));
    // One line, which quotes the text the user typed.
    QCOMPARE(report.count("\n"), 1);
    QVERIFY(report.endsWith("\n"));
    QVERIFY2(report.contains("\"" + refused + "\""), qPrintable(report));
    QVERIFY(!text_of(out_).contains("Calculation completed"));
    QVERIFY(!text_of(out_).contains("showinfo"));
    QVERIFY(!QFile::exists("output.xlsx"));
    QCOMPARE(root_->EditBox1->text(), cycle);
    QCOMPARE(root_->EditBox2->text(), kazu);
    QVERIFY(!root_->Button->isDown());
    QVERIFY(root_->isVisible());

    // Corrected, the next press performs a normal run.
    root_->EditBox1->setText("300");
    root_->EditBox2->setText("100");
    out_.str("");
    err_.str("");
    ModalDialogCloser closer;
    QTest::mouseClick(root_->Button, Qt::LeftButton);
    QCOMPARE(closer.seen().size(), 1);
    QVERIFY(QFile::exists("output.xlsx"));
    QVERIFY2(text_of(out_).endsWith("\nCalculation completed\nshowinfo ok\n"), qPrintable(text_of(out_)));
    QVERIFY2(err_.str().empty(), qPrintable(text_of(err_)));
  }

  void wait_cursor_shows_until_the_dialog_or_the_failure_data() {
    QTest::addColumn<QString>("cycle");
    QTest::addColumn<QString>("kazu");
    QTest::addColumn<bool>("output_taken_by_a_directory");
    QTest::addColumn<bool>("completes");
    QTest::newRow("completes") << "300" << "100" << false << true;
    QTest::newRow("letters in the cycles") << "abc" << "100" << false << false;
    QTest::newRow("negative tickets") << "300" << "-1" << false << false;
    QTest::newRow("output taken by a directory") << "300" << "100" << true << false;
  }

  void wait_cursor_shows_until_the_dialog_or_the_failure() {
    QFETCH(QString, cycle);
    QFETCH(QString, kazu);
    QFETCH(bool, output_taken_by_a_directory);
    QFETCH(bool, completes);
    const OverrideCursorsCleared cleared;
    if (output_taken_by_a_directory) QVERIFY(QDir().mkdir("output.xlsx"));
    CursorWatchingWindow window(out_, err_, engine_);
    window.EditBox1->setText(cycle);
    window.EditBox2->setText(kazu);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(override_cursor_name(), QString("none"));

    ModalDialogCloser closer;
    QTest::mousePress(window.Button, Qt::LeftButton);

    QVERIFY(!window.seen_while_running().isEmpty());
    for (const QString& seen : window.seen_while_running()) QCOMPARE(seen, QString("WaitCursor"));
    QCOMPARE(closer.seen().size(), completes ? 1 : 0);
    if (completes) QCOMPARE(closer.seen().first().cursor, Qt::ArrowCursor);
    QCOMPARE(err_.str().empty(), completes);
    QCOMPARE(override_cursor_name(), QString("none"));
    QTest::mouseRelease(window.Button, Qt::LeftButton);
    QCOMPARE(override_cursor_name(), QString("none"));
  }

  void a_run_leaves_an_earlier_override_cursor_in_place() {
    const OverrideCursorsCleared cleared;
    // Someone else's override cursor, under the run's on the stack.
    QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    ModalDialogCloser closer;
    QTest::mouseClick(root_->Button, Qt::LeftButton);
    QCOMPARE(closer.seen().size(), 1);
    // The wait cursor went when the dialog came, and only it.
    QCOMPARE(closer.seen().first().cursor, Qt::CrossCursor);
    QCOMPARE(override_cursor_name(), QString("CrossCursor"));
    QApplication::restoreOverrideCursor();
    QCOMPARE(override_cursor_name(), QString("none"));
  }

  void pasted_text_is_kept_whole_and_read_whole_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("report_part");
    // Longer than an entry used to keep (32,767): cut there, the number at
    // its end was lost, or the spaces before it made another number.
    QTest::newRow("40,000 spaces and 3") << QString(40000, ' ') + "3" << QString();
    QTest::newRow("40,000 digits") << QString(40000, '7') << QString("is out of range: the result sheet holds at most 1048561 cycles.");
    QTest::newRow("NUL after digits") << QString("30") + QChar(0) + "0"
                                      << QString("\"30\\x000\" is not a whole number.");
  }

  void pasted_text_is_kept_whole_and_read_whole() {
    QFETCH(QString, pasted);
    QFETCH(QString, report_part);
    root_->EditBox1->clear();
    root_->EditBox1->insert(pasted);  // what a paste does
    QCOMPARE(root_->EditBox1->text().size(), pasted.size());
    ModalDialogCloser closer;
    QTest::mousePress(root_->Button, Qt::LeftButton);
    QTest::mouseRelease(root_->Button, Qt::LeftButton);
    const QString report = text_of(err_);
    if (report_part.isEmpty()) {
      QVERIFY2(report.isEmpty(), qPrintable(report));
      QCOMPARE(closer.seen().size(), 1);
      return;
    }
    QVERIFY(closer.seen().isEmpty());
    QCOMPARE(report.count("\n"), 1);
    QVERIFY2(report.contains(report_part),
             qPrintable(report.left(400)));
    QVERIFY(!report.contains(QChar(0)));
  }

  void failure_shows_beside_its_widget_data() {
    QTest::addColumn<QString>("cycle");
    QTest::addColumn<QString>("kazu");
    QTest::addColumn<QString>("shown_at");
    QTest::addColumn<QString>("reason_part");
    QTest::newRow("letters in the cycles") << "abc" << "100" << "EditBox1" << "\"abc\" is not a whole number";
    QTest::newRow("too many cycles") << "2000000" << "100" << "EditBox1" << "holds at most 1048561 cycles";
    QTest::newRow("negative tickets") << "3" << "-5" << "EditBox2" << "must not be negative";
    QTest::newRow("output is a folder") << "3" << "100" << "Button" << "output.xlsx";
  }

  void failure_shows_beside_its_widget() {
    QFETCH(QString, cycle);
    QFETCH(QString, kazu);
    QFETCH(QString, shown_at);
    QFETCH(QString, reason_part);
    if (shown_at == "Button") QVERIFY(QDir().mkdir("output.xlsx"));
    root_->EditBox1->setText(cycle);
    root_->EditBox2->setText(kazu);
    root_->activateWindow();
    {
      ModalDialogCloser closer;
      QTest::mousePress(root_->Button, Qt::LeftButton);
      QVERIFY(closer.seen().isEmpty());
    }
    const harvolin::FailureTip& tip = root_->failure_tip();
    QVERIFY(tip.isVisible());
    // The reason the report gives, after the failure's type.
    const QString report = text_of(err_).trimmed();
    QVERIFY2(report.endsWith(": " + tip.text()), qPrintable(report + " / " + tip.text()));
    QVERIFY2(tip.text().contains(reason_part), qPrintable(tip.text()));
    // Just below its widget, and without taking the focus from the window.
    auto* widget = root_->findChild<QWidget*>(shown_at);
    QVERIFY(widget != nullptr);
    QCOMPARE(tip.pos(), widget->mapToGlobal(QPoint(0, widget->height())));
    QVERIFY(!tip.isActiveWindow());
    if (auto* entry = qobject_cast<QLineEdit*>(widget)) {
      QCOMPARE(QApplication::focusWidget(), entry);
      QCOMPARE(entry->selectedText(), entry->text());
    }
    QCOMPARE(root_->EditBox1->text(), cycle);
    QCOMPARE(root_->EditBox2->text(), kazu);

    // Gone at the next key press, which types as usual.
    QTest::keyClick(root_->EditBox2, Qt::Key_End);
    QVERIFY(!tip.isVisible());
    QTest::mouseRelease(root_->Button, Qt::LeftButton);
  }

  void failure_tip_goes_at_a_click_and_at_the_next_press() {
    root_->EditBox1->setText("abc");
    QTest::mouseClick(root_->Button, Qt::LeftButton);
    QVERIFY(root_->failure_tip().isVisible());
    QTest::mouseClick(root_->EditBox2, Qt::LeftButton);
    QVERIFY(!root_->failure_tip().isVisible());

    QTest::mouseClick(root_->Button, Qt::LeftButton);
    QVERIFY(root_->failure_tip().isVisible());
    root_->EditBox1->setText("3");
    ModalDialogCloser closer;
    QTest::mouseClick(root_->Button, Qt::LeftButton);
    QCOMPARE(closer.seen().size(), 1);
    QVERIFY(!root_->failure_tip().isVisible());
  }

  void entries_are_named_by_their_labels() {
    const struct {
      QWidget* entry;
      QString name;
    } entries[] = {{root_->EditBox1, QString::fromUtf8("サイクル：")},
                   {root_->EditBox2, QString::fromUtf8("枚数：")}};
    for (const auto& named : entries) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(named.entry);
      QVERIFY(accessible != nullptr);
      QCOMPARE(accessible->role(), QAccessible::EditableText);
      QCOMPARE(accessible->text(QAccessible::Name), named.name);
    }
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(root_->Button);
    QCOMPARE(button->text(QAccessible::Name), QString("Calculation"));
  }

  void run_reads_the_entries_texts_as_utf8() {
    root_->EditBox1->setText(QString::fromUtf8("３００"));
    root_->EditBox2->setText(QString::fromUtf8(" 枚 "));
    QCOMPARE(root_->cycle_text(), std::string("３００"));
    QCOMPARE(root_->kazu_text(), std::string(" 枚 "));
  }

};

}  // namespace

int run_main_window_tests(int argc, char** argv) {
  MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
