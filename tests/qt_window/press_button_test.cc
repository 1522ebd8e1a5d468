#include "qt_window/press_button.h"

#include <QtTest>

#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QWidget>

#include "qt_window/main_window.h"
#include "test_suites.h"
#include "window_test_support.h"

namespace {

using harvolin::test::ModalDialogCloser;
using harvolin::test::SeenDialog;
using harvolin::test::text_of;

class PressButtonTest : public harvolin::test::WindowTest {
  Q_OBJECT

 private slots:
  void button_is_drawn_down_while_its_action_runs() {
    QWidget window;
    harvolin::PressButton button("Press", &window);
    button.resize(100, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Down at each call, including a press that arrives inside the action;
    // the inner press leaves it down for the rest of the outer one.
    QList<bool> down_at_calls;
    bool down_after_inner_press = false;
    button.bind_press([&] {
      down_at_calls << button.isDown();
      if (down_at_calls.size() == 1) {
        QTest::mousePress(&button, Qt::LeftButton);
        down_after_inner_press = button.isDown();
      }
    });

    QTest::mousePress(&button, Qt::LeftButton);
    QCOMPARE(down_at_calls, (QList<bool>{true, true}));
    QVERIFY(down_after_inner_press);
    QVERIFY(!button.isDown());
    QTest::mouseRelease(&button, Qt::LeftButton);
    QVERIFY(!button.isDown());
  }

  void primary_press_runs_a_whole_run_at_once() {
    ModalDialogCloser closer;
    // A press alone, with no release: the run happens on the press.
    QTest::mousePress(button(), Qt::LeftButton);

    QVERIFY2(QFile::exists("output.xlsx"), qPrintable(text_of(err_)));
    QVERIFY(QFileInfo("output.xlsx").size() > 0);
    const QString out = text_of(out_);
    QVERIFY2(out.contains("\nCalculation completed\nshowinfo ok\n"), qPrintable(out));
    QVERIFY(out.endsWith("\nshowinfo ok\n"));
    QVERIFY2(err_.str().empty(), qPrintable(text_of(err_)));

    QCOMPARE(closer.seen().size(), 1);
    const SeenDialog& dialog = closer.seen().first();
    QCOMPARE(dialog.title, QString("info"));
    QCOMPARE(dialog.text, QString("Calculation Completed"));
    QCOMPARE(dialog.icon, QMessageBox::Information);
    QCOMPARE(dialog.button_count, 1);
    QVERIFY(dialog.has_ok_button);
    QCOMPARE(dialog.parent, root_.get());
    QVERIFY(dialog.modal);

    QVERIFY(!button()->isDown());
    QCOMPARE(cycles_entry()->text(), QString("300"));
    QCOMPARE(kazu_entry()->text(), QString("100"));
    QTest::mouseRelease(button(), Qt::LeftButton);
    QVERIFY(!button()->isDown());
  }

  void each_press_starts_one_run() {
    ModalDialogCloser closer;
    QTest::mouseClick(button(), Qt::LeftButton);
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(closer.seen().size(), 2);
    QCOMPARE(text_of(out_).count("showinfo ok\n"), 2);
    QVERIFY(QFile::exists("output.xlsx"));
  }

  void double_click_is_two_presses_and_two_runs() {
    // A failing run keeps this fast enough for a real double click. Qt
    // delivers its second press as a double-click event; that press too runs
    // once, and nothing runs a third time.
    kazu_entry()->setText("abc");
    ModalDialogCloser closer;
    // Through the window, as the platform delivers input.
    const QPoint centre = button()->mapTo(root_.get(), button()->rect().center());
    QTest::mouseDClick(root_->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(text_of(err_).count("Exception in button handler calculation_start: "), 2);
    QVERIFY(closer.seen().isEmpty());
    QVERIFY(!button()->isDown());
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
    QTest::mouseClick(this->button(), button);
    QTest::mouseDClick(this->button(), button);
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
    root_->activateWindow();
    button()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(button()->hasFocus());
    QTest::keyPress(button(), key);
    QTest::keyRelease(button(), key);
    QTest::keyClick(button(), key);
    QTest::qWait(50);
    QVERIFY(out_.str().empty());
    QVERIFY(err_.str().empty());
    QVERIFY(closer.seen().isEmpty());
    QVERIFY(!QFile::exists("output.xlsx"));
  }

  void a_press_delivered_during_the_run_starts_no_run_inside_it() {
    // The run lets the loop send its cursor once; a press already posted is
    // delivered then, and must not start a run inside the run.
    const QPoint centre = button()->rect().center();
    QCoreApplication::postEvent(
        button(), new QMouseEvent(QEvent::MouseButtonPress, centre, button()->mapToGlobal(centre),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    ModalDialogCloser closer;
    QTest::mousePress(button(), Qt::LeftButton);
    QTest::mouseRelease(button(), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(closer.seen().size(), 1);
    QCOMPARE(text_of(out_).count("showinfo ok\n"), 1);
    QVERIFY2(err_.str().empty(), qPrintable(text_of(err_)));

    // The button goes on serving.
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(closer.seen().size(), 2);
  }
};

}  // namespace

int run_press_button_tests(int argc, char** argv) {
  PressButtonTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "press_button_test.moc"
