/*
 * Drives the main window with mouse and key events and checks its layout, the run that a press of
 * the button starts, and what that run leaves on the streams, in the message box and on disk. The
 * tests work on root_, out_ and err_ from the WindowTest base. A successful run shows a modal box
 * before the press returns, so a ModalDialogCloser has to be in place before the press. Failing
 * runs are expected to show no box, leave one line on err_ and keep the window usable.
 */
#include "app/main_window.h"

#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "test_suites.h"
#include "window_test_support.h"

namespace {

using harvolin_test::ModalDialogCloser;
using harvolin_test::SeenDialog;
using harvolin_test::TemporaryWorkingDirectory;
using harvolin_test::text_of;

/// Redirects std::cout and std::cerr into strings for its lifetime.
class CapturedStandardStreams {
 public:
  CapturedStandardStreams()
      : old_out_(std::cout.rdbuf(out_.rdbuf())), old_err_(std::cerr.rdbuf(err_.rdbuf())) {}
  // The old buffers go back before the string streams are destroyed; otherwise std::cout and
  // std::cerr would go on writing into buffers that no longer exist.
  ~CapturedStandardStreams() {
    std::cout.rdbuf(old_out_);
    std::cerr.rdbuf(old_err_);
  }
  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }

 private:
  // Both string streams are declared before the saved pointers because members are initialized in
  // this order, and the constructor already needs their buffers when it sets the pointers.
  std::ostringstream out_;
  std::ostringstream err_;
  std::streambuf* old_out_;
  std::streambuf* old_err_;
};

// The advance of the digit 0 in the widget's own font, the unit in which the entry and button
// widths are checked.
int zero_width(const QWidget& widget) {
  return widget.fontMetrics().horizontalAdvance(QLatin1Char('0'));
}

class MainWindowTest : public harvolin_test::WindowTest {
  Q_OBJECT

 private slots:
  void window_has_its_title_size_and_name() {
    QCOMPARE(root_->objectName(), QString("root"));
    QCOMPARE(root_->windowTitle(), QString::fromUtf8("ハルヴォリン"));
    QCOMPARE(root_->size(), QSize(270, 150));
    QVERIFY(root_->isWindow());
    // Without a layout the children stay where they were put, which the resize test below depends
    // on.
    QVERIFY(root_->layout() == nullptr);
  }

  void widgets_are_created_in_order_with_their_names() {
    QStringList names;
    // Direct children come back in the order the window holds them, so comparing the list checks
    // the order as well as the names.
    for (QWidget* child : root_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      names << child->objectName();
    }
    QCOMPARE(names, (QStringList{"Label1", "EditBox1", "Label2", "EditBox2", "Button"}));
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
    QTest::newRow("Label1") << "Label1" << "QLabel" << QString::fromUtf8("サイクル：") << QPoint(10, 10);
    QTest::newRow("EditBox1") << "EditBox1" << "QLineEdit" << "300" << QPoint(80, 10);
    QTest::newRow("Label2") << "Label2" << "QLabel" << QString::fromUtf8("枚数：") << QPoint(10, 50);
    QTest::newRow("EditBox2") << "EditBox2" << "QLineEdit" << "100" << QPoint(80, 50);
    QTest::newRow("Button") << "Button" << "QPushButton" << "Calculation" << QPoint(20, 100);
  }

  void widget_has_kind_text_and_position() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QPoint, position);
    auto* widget = root_->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(widget != nullptr);
    // inherits() compares class names up the inheritance chain, so a subclass of QPushButton
    // passes as "QPushButton" too.
    QVERIFY(widget->inherits(kind.toLatin1().constData()));
    QCOMPARE(widget->parentWidget(), root_.get());
    // Labels, entries and buttons each have a "text" property, so one line reads it without a cast
    // to the widget's class.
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

  void entries_hold_exactly_25_digits() {
    for (QLineEdit* entry : {root_->EditBox1, root_->EditBox2}) {
      QStyleOptionFrame option;
      option.initFrom(entry);
      // initFrom() fills in just what widgets have in common; the frame width has to be set by
      // hand, or the style would work out the contents rect for a different frame.
      option.lineWidth = entry->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, entry);
      const QRect text_rect =
          entry->style()->subElementRect(QStyle::SE_LineEditContents, &option, entry);
      const QMargins margins = entry->textMargins();
      // QLineEdit keeps 2 pixels on each side of the text inside that rect.
      const int text_width = text_rect.width() - margins.left() - margins.right() - 2 * 2;
      // With a digit 8 pixels wide, the room for text must be exactly 200 pixels.
      QCOMPARE(text_width, 25 * zero_width(*entry));
    }
  }

  void button_is_31_characters_wide() {
    const int characters = 31 * zero_width(*root_->Button);
    // The label area is 31 digits; the style adds its bevel and margins.
    QVERIFY2(root_->Button->width() >= characters, qPrintable(QString::number(root_->Button->width())));
    // The 40 pixels leave room for what different styles add: with a digit 7 pixels wide, widths
    // from 217 to 257 pass.
    QVERIFY2(root_->Button->width() <= characters + 40, qPrintable(QString::number(root_->Button->width())));
  }

  void entries_take_any_text() {
    for (QLineEdit* entry : {root_->EditBox1, root_->EditBox2}) {
      // With no validator or mask, wrong input can be typed freely and is turned down when a run
      // starts, as the failing runs below show.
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
    // The window system may apply a resize later, so this waits for the new size before the places
    // are compared.
    QTRY_COMPARE(root_->size(), QSize(640, 400));
    QList<QRect> after;
    for (QWidget* w : root_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) after << w->geometry();
    QCOMPARE(after, before);
  }

  void nothing_is_printed_before_the_button_is_pressed() {
    // Made before the window and outliving it, so output from the window's construction and
    // destruction is caught as well.
    CapturedStandardStreams captured;
    {
      // The program's own window, on the standard streams.
      harvolin::MainWindow window;
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      // Runs the event loop for a moment, so that output from a delayed event would show up.
      QTest::qWait(50);
    }
    QVERIFY(captured.out().empty());
    QVERIFY(captured.err().empty());
    QVERIFY(out_.str().empty());
    QVERIFY(err_.str().empty());
    QVERIFY(!QFile::exists("output.xlsx"));
  }

  void primary_press_runs_a_whole_run_at_once() {
    // The box opens inside the mousePress call below, so without a closer already waiting the call
    // would not come back.
    ModalDialogCloser closer;
    // A press alone, with no release: the run happens on the press.
    QTest::mousePress(root_->Button, Qt::LeftButton);

    QVERIFY2(QFile::exists("output.xlsx"), qPrintable(text_of(err_)));
    QVERIFY(QFileInfo("output.xlsx").size() > 0);
    const QString out = text_of(out_);
    QVERIFY2(out.contains("\nCalculation completed\nshowinfo ok\n"), qPrintable(out));
    // Nothing may follow the line with the box's answer, so it has to be the last thing the run
    // prints.
    QVERIFY(out.endsWith("\nshowinfo ok\n"));
    QVERIFY2(err_.str().empty(), qPrintable(text_of(err_)));

    QCOMPARE(closer.seen().size(), 1);
    const SeenDialog& dialog = closer.seen().first();
    QCOMPARE(dialog.title, QString("info"));
    // The box writes "Completed" with a capital, the line on out_ does not; the two texts are
    // checked separately and must not be merged.
    QCOMPARE(dialog.text, QString("Calculation Completed"));
    QCOMPARE(dialog.icon, QMessageBox::Information);
    QCOMPARE(dialog.button_count, 1);
    QVERIFY(dialog.has_ok_button);
    QCOMPARE(dialog.parent, root_.get());
    QVERIFY(dialog.modal);

    // The mouse button is still held down here, yet the button must already be drawn up again.
    QVERIFY(!root_->Button->isDown());
    QCOMPARE(root_->EditBox1->text(), QString("300"));
    QCOMPARE(root_->EditBox2->text(), QString("100"));
    // The late release must not leave the button down either.
    QTest::mouseRelease(root_->Button, Qt::LeftButton);
    QVERIFY(!root_->Button->isDown());
  }

  void closing_the_dialog_with_escape_answers_ok() {
    // The box has OK as its one button, so Escape counts as pressing it and the printed answer
    // stays "ok".
    ModalDialogCloser closer(ModalDialogCloser::Close::PressEscape);
    QTest::mousePress(root_->Button, Qt::LeftButton);
    QCOMPARE(closer.seen().size(), 1);
    QVERIFY2(text_of(out_).endsWith("\nshowinfo ok\n"), qPrintable(text_of(out_)));
    QVERIFY(!root_->Button->isDown());
  }

  void each_press_starts_one_run() {
    ModalDialogCloser closer;
    QTest::mouseClick(root_->Button, Qt::LeftButton);
    QTest::mouseClick(root_->Button, Qt::LeftButton);
    // Each click is a press and a release; two boxes for two clicks show that the release starts
    // no run of its own.
    QCOMPARE(closer.seen().size(), 2);
    QCOMPARE(text_of(out_).count("showinfo ok\n"), 2);
    QVERIFY(QFile::exists("output.xlsx"));
  }

  void double_click_is_two_presses_and_two_runs() {
    // A failing run keeps this fast enough for a real double click. Qt
    // delivers its second press as a double-click event; that press too runs
    // once, and nothing runs a third time.
    root_->EditBox2->setText("abc");
    ModalDialogCloser closer;
    // Through the window, as the platform delivers input.
    const QPoint centre = root_->Button->mapTo(root_.get(), root_->Button->rect().center());
    QTest::mouseDClick(root_->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
    // Each failed run writes this prefix once, so the count is the number of runs.
    QCOMPARE(text_of(err_).count("Exception in button handler calculation_start: "), 2);
    QVERIFY(closer.seen().isEmpty());
    QVERIFY(!root_->Button->isDown());
  }

  void other_mouse_buttons_start_nothing_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
    QTest::newRow("back") << Qt::BackButton;
  }

  void other_mouse_buttons_start_nothing() {
    QFETCH(Qt::MouseButton, button);
    ModalDialogCloser closer;
    QTest::mouseClick(root_->Button, button);
    // Qt delivers the second press of a double click as an event of its own kind, so a single
    // click alone would not cover it.
    QTest::mouseDClick(root_->Button, button);
    QTest::qWait(50);
    QVERIFY(out_.str().empty());
    QVERIFY(err_.str().empty());
    QVERIFY(closer.seen().isEmpty());
    QVERIFY(!QFile::exists("output.xlsx"));
  }

  void keyboard_starts_nothing_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Space") << Qt::Key_Space;
    QTest::newRow("Return") << Qt::Key_Return;
    QTest::newRow("Enter") << Qt::Key_Enter;
    QTest::newRow("Select") << Qt::Key_Select;
  }

  void keyboard_starts_nothing() {
    QFETCH(Qt::Key, key);
    ModalDialogCloser closer;
    // A widget gets keyboard focus only in the active window, and activation may take a while,
    // hence the waiting check below.
    root_->activateWindow();
    root_->Button->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(root_->Button->hasFocus());
    // Qt's push buttons normally react to Space when focused, so this fails if the button's usual
    // key handling comes through. Press and release are sent apart first, then as one click.
    QTest::keyPress(root_->Button, key);
    QTest::keyRelease(root_->Button, key);
    QTest::keyClick(root_->Button, key);
    QTest::qWait(50);
    QVERIFY(out_.str().empty());
    QVERIFY(err_.str().empty());
    QVERIFY(closer.seen().isEmpty());
    QVERIFY(!QFile::exists("output.xlsx"));
  }

  // Each row spoils one entry and leaves a valid number in the other, so the failure can be traced
  // to one value. The fraction 3.5 has to fail rather than be rounded.
  void failed_run_is_reported_and_the_window_goes_on_data() {
    QTest::addColumn<QString>("cycle");
    QTest::addColumn<QString>("kazu");
    QTest::newRow("letters in the cycles") << "abc" << "100";
    QTest::newRow("letters in the tickets") << "300" << "abc";
    QTest::newRow("empty cycles") << "" << "100";
    QTest::newRow("fraction of tickets") << "300" << "3.5";
  }

  void failed_run_is_reported_and_the_window_goes_on() {
    QFETCH(QString, cycle);
    QFETCH(QString, kazu);
    root_->EditBox1->setText(cycle);
    root_->EditBox2->setText(kazu);
    {
      // The inner block ends this closer's life before the second one is made for the corrected
      // run.
      ModalDialogCloser closer;
      QTest::mousePress(root_->Button, Qt::LeftButton);
      QVERIFY(closer.seen().isEmpty());
      // Drawn up again as soon as the run has ended, before the release.
      QVERIFY(!root_->Button->isDown());
      QTest::mouseRelease(root_->Button, Qt::LeftButton);
    }
    const QString report = text_of(err_);
    QVERIFY2(report.startsWith("Exception in button handler calculation_start: "), qPrintable(report));
    QVERIFY(report.endsWith("\n"));
    // One failure gives one report, even though the release came after the press.
    QCOMPARE(report.count("Exception in"), 1);
    QVERIFY(!text_of(out_).contains("Calculation completed"));
    QVERIFY(!text_of(out_).contains("showinfo"));
    QVERIFY(!QFile::exists("output.xlsx"));
    // The wrong texts stay in the entries for the user to correct.
    QCOMPARE(root_->EditBox1->text(), cycle);
    QCOMPARE(root_->EditBox2->text(), kazu);
    QVERIFY(!root_->Button->isDown());
    QVERIFY(root_->isVisible());

    // Corrected, the next press performs a normal run.
    root_->EditBox1->setText("300");
    root_->EditBox2->setText("100");
    // Both streams are emptied so that the checks below see the second run's output alone.
    out_.str("");
    err_.str("");
    ModalDialogCloser closer;
    QTest::mouseClick(root_->Button, Qt::LeftButton);
    QCOMPARE(closer.seen().size(), 1);
    QVERIFY(QFile::exists("output.xlsx"));
    QVERIFY2(text_of(out_).endsWith("\nCalculation completed\nshowinfo ok\n"), qPrintable(text_of(out_)));
    QVERIFY2(err_.str().empty(), qPrintable(text_of(err_)));
  }

  void run_reads_the_entries_texts_as_utf8() {
    // No run is started, so the texts need not be numbers. The three full-width digits come out as
    // 9 bytes, and the spaces around the other character are kept rather than trimmed.
    root_->EditBox1->setText(QString::fromUtf8("３００"));
    root_->EditBox2->setText(QString::fromUtf8(" 枚 "));
    QCOMPARE(root_->cycle_text(), std::string("３００"));
    QCOMPARE(root_->kazu_text(), std::string(" 枚 "));
  }

};

}  // namespace

// Returns 0 when the tests pass, as qExec does, so the caller can combine the results of several
// suites.
int run_main_window_tests(int argc, char** argv) {
  MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
