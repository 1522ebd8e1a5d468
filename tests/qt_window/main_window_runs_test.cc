// Presses of the window's button as the user makes them: what a run prints
// and shows, the wait cursor meanwhile, and where a failed run's reason shows.

#include "qt_window/main_window.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <iostream>
#include <string>

#include "simulation/random_engine.h"
#include "support/captured_stream.h"
#include "test_suites.h"
#include "window_test_support.h"

namespace {

using harvolin::test::CapturedStream;
using harvolin::test::ModalDialogCloser;
using harvolin::test::override_cursor_name;
using harvolin::test::OverrideCursorsCleared;
using harvolin::test::text_of;

/// The program's window, noting the application's override cursor each time
/// the run reads an entry's text, which it does while it holds the loop.
class CursorWatchingWindow : public harvolin::MainWindow {
 public:
  using harvolin::MainWindow::MainWindow;

  // The run reads the entries through these virtual functions, so an override sees the cursor from
  // inside the run without changing what the run reads.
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
  // Mutable because the overridden readers are const and still have to note what they saw.
  mutable QStringList seen_while_running_;
};
// Presses the button with simulated input and compares the traces a run leaves: the text in out_
// and err_, the dialogs the closer has seen, and output.xlsx in the current directory. The checks
// that no file exists hold only if the directory had none when the test began.
class MainWindowRunsTest : public harvolin::test::WindowTest {
  Q_OBJECT

 private slots:
  void nothing_is_printed_before_the_button_is_pressed() {
    CapturedStream captured_out(std::cout);
    CapturedStream captured_err(std::cerr);
    {
      // The program's own window, on the standard streams.
      harvolin::MainWindow window(std::cout, std::cerr, harvolin::program_random_engine());
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      // Lets the event loop turn for a while, so that anything the window might start by itself
      // after being shown has time to print.
      QTest::qWait(50);
    }
    // Checked after the block, so that whatever the window prints while it is destroyed counts
    // too.
    QVERIFY(captured_out.text().empty());
    QVERIFY(captured_err.text().empty());
    QVERIFY(out_.str().empty());
    QVERIFY(err_.str().empty());
    QVERIFY(!QFile::exists("output.xlsx"));
  }

  void closing_the_dialog_with_escape_answers_ok() {
    // The closer has to exist before the press: the dialog is modal and opens inside mousePress(),
    // which returns only after the dialog has been closed.
    ModalDialogCloser closer(ModalDialogCloser::Close::PressEscape);
    QTest::mousePress(button(), Qt::LeftButton);
    QCOMPARE(closer.seen().size(), 1);
    QVERIFY2(text_of(out_).endsWith("\nshowinfo ok\n"), qPrintable(text_of(out_)));
    QVERIFY(!button()->isDown());
  }

  void failed_run_is_reported_and_the_window_goes_on_data() {
    QTest::addColumn<QString>("cycle");
    QTest::addColumn<QString>("kazu");
    QTest::addColumn<QString>("refused");
    QTest::newRow("letters in the cycles") << "abc" << "100" << "abc";
    QTest::newRow("letters in the tickets") << "300" << "abc" << "abc";
    // An empty entry is refused as well, and the report then has to contain a bare pair of quotes.
    QTest::newRow("empty cycles") << "" << "100" << "";
    QTest::newRow("fraction of tickets") << "300" << "3.5" << "3.5";
  }

  void failed_run_is_reported_and_the_window_goes_on() {
    QFETCH(QString, cycle);
    QFETCH(QString, kazu);
    QFETCH(QString, refused);
    cycles_entry()->setText(cycle);
    kazu_entry()->setText(kazu);
    {
      // This closer ends with the block, so the one made for the corrected run further down starts
      // its own count from zero.
      ModalDialogCloser closer;
      QTest::mousePress(button(), Qt::LeftButton);
      QVERIFY(closer.seen().isEmpty());
      // Drawn up again as soon as the run has ended, before the release.
      QVERIFY(!button()->isDown());
      QTest::mouseRelease(button(), Qt::LeftButton);
    }
    const QString report = text_of(err_);
    QVERIFY2(report.startsWith("Exception in button handler calculation_start: "), qPrintable(report));
    // One line, which quotes the text the user typed.
    QCOMPARE(report.count("\n"), 1);
    QVERIFY(report.endsWith("\n"));
    QVERIFY2(report.contains("\"" + refused + "\""), qPrintable(report));
    // A failed run must leave none of the signs of a completed one: no completion line, no
    // answered dialog and no file.
    QVERIFY(!text_of(out_).contains("Calculation completed"));
    QVERIFY(!text_of(out_).contains("showinfo"));
    QVERIFY(!QFile::exists("output.xlsx"));
    // The refused text stays in its entry, so the user can correct it instead of typing it again.
    QCOMPARE(cycles_entry()->text(), cycle);
    QCOMPARE(kazu_entry()->text(), kazu);
    QVERIFY(!button()->isDown());
    QVERIFY(root_->isVisible());

    // Corrected, the next press performs a normal run.
    cycles_entry()->setText("300");
    kazu_entry()->setText("100");
    // err_ still holds the report of the failed run. Both streams are emptied so that the checks
    // below see the second run alone.
    out_.str("");
    err_.str("");
    ModalDialogCloser closer;
    QTest::mouseClick(button(), Qt::LeftButton);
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
    // Both entries are good in this row, so the failure has to come from the output file and not
    // from reading the numbers.
    QTest::newRow("output taken by a directory") << "300" << "100" << true << false;
  }

  void wait_cursor_shows_until_the_dialog_or_the_failure() {
    QFETCH(QString, cycle);
    QFETCH(QString, kazu);
    QFETCH(bool, output_taken_by_a_directory);
    QFETCH(bool, completes);
    const OverrideCursorsCleared cleared;
    // A directory that already has the file's name keeps the run from writing its result there.
    if (output_taken_by_a_directory) QVERIFY(QDir().mkdir("output.xlsx"));
    // A window of its own, as root_ does not record the cursor. It writes to the same out_ and
    // err_, which the checks below read.
    CursorWatchingWindow window(out_, err_, engine_);
    window.widget<QLineEdit>("EditBox1")->setText(cycle);
    window.widget<QLineEdit>("EditBox2")->setText(kazu);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(override_cursor_name(), QString("none"));

    ModalDialogCloser closer;
    QTest::mousePress(window.widget<QPushButton>("Button"), Qt::LeftButton);

    // Without this check the loop below would pass on an empty list, as it would if the run no
    // longer read the entries through the virtual functions.
    QVERIFY(!window.seen_while_running().isEmpty());
    for (const QString& seen : window.seen_while_running()) QCOMPARE(seen, QString("WaitCursor"));
    QCOMPARE(closer.seen().size(), completes ? 1 : 0);
    // No override cursor was left when the dialog appeared. Had the wait cursor still been set,
    // the user would have seen it over a dialog that waits for an answer.
    if (completes) QCOMPARE(closer.seen().first().cursor, Qt::ArrowCursor);
    // Checks both directions at once: a completed run reports nothing, and a failed one reports
    // something.
    QCOMPARE(err_.str().empty(), completes);
    // Compared before the release, because the press alone performs the whole run and has to clean
    // up after itself.
    QCOMPARE(override_cursor_name(), QString("none"));
    QTest::mouseRelease(window.widget<QPushButton>("Button"), Qt::LeftButton);
    QCOMPARE(override_cursor_name(), QString("none"));
  }

  void a_run_leaves_an_earlier_override_cursor_in_place() {
    const OverrideCursorsCleared cleared;
    // Someone else's override cursor, under the run's on the stack.
    QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    ModalDialogCloser closer;
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(closer.seen().size(), 1);
    // The wait cursor went when the dialog came, and only it.
    QCOMPARE(closer.seen().first().cursor, Qt::CrossCursor);
    QCOMPARE(override_cursor_name(), QString("CrossCursor"));
    QApplication::restoreOverrideCursor();
    QCOMPARE(override_cursor_name(), QString("none"));
  }

  // An empty report_part means that the text has to be accepted and the run has to complete. In
  // the other rows it is a part of the single line expected in err_.
  void pasted_text_is_kept_whole_and_read_whole_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("report_part");
    // Longer than an entry used to keep (32,767): cut there, the number at
    // its end was lost, or the spaces before it made another number.
    QTest::newRow("40,000 spaces and 3") << QString(40000, ' ') + "3" << QString();
    // Forty thousand sevens are far beyond 64 bits, so the value cannot be held as a number. The
    // report still has to name the permitted range instead of calling the text no number.
    QTest::newRow("40,000 digits") << QString(40000, '7') << QString("is out of range: it must lie between -9223372036854775808 and 1048561, as the result sheet holds at most 1048561 cycles.");
    // The NUL is added as a QChar because a plain literal would end there. The report has to write
    // it as \x00, so the text 30, NUL, 0 appears as "30\x000", where the last 0 is the typed
    // digit.
    QTest::newRow("NUL after digits") << QString("30") + QChar(0) + "0"
                                      << QString("\"30\\x000\" is not a whole number.");
  }

  void pasted_text_is_kept_whole_and_read_whole() {
    QFETCH(QString, pasted);
    QFETCH(QString, report_part);
    // Emptied first, because insert() adds at the cursor and would join the pasted text to what
    // the entry already holds.
    cycles_entry()->clear();
    cycles_entry()->insert(pasted);  // what a paste does
    // Compared before the run, so that a text cut short by the entry is told apart from one the
    // run misreads.
    QCOMPARE(cycles_entry()->text().size(), pasted.size());
    ModalDialogCloser closer;
    QTest::mousePress(button(), Qt::LeftButton);
    QTest::mouseRelease(button(), Qt::LeftButton);
    const QString report = text_of(err_);
    if (report_part.isEmpty()) {
      QVERIFY2(report.isEmpty(), qPrintable(report));
      QCOMPARE(closer.seen().size(), 1);
      return;
    }
    QVERIFY(closer.seen().isEmpty());
    QCOMPARE(report.count("\n"), 1);
    // The failure message shows only the first 400 characters, as a report that quotes the input
    // could be tens of thousands long.
    QVERIFY2(report.contains(report_part),
             qPrintable(report.left(400)));
    QVERIFY(!report.contains(QChar(0)));
  }

  // Each row names the widget under which the tip has to stand: the entry whose text was refused,
  // or the button when the output cannot be saved. report_part is looked for in err_ and
  // reason_part in the tip, since the two are worded separately.
  void failure_shows_beside_its_widget_data() {
    QTest::addColumn<QString>("cycle");
    QTest::addColumn<QString>("kazu");
    QTest::addColumn<QString>("shown_at");
    QTest::addColumn<QString>("report_part");
    QTest::addColumn<QString>("reason_part");
    QTest::newRow("letters in the cycles") << "abc" << "100" << "EditBox1"
        << "\"abc\" is not a whole number" << "サイクル：に整数を入力してください（入力: \"abc\"）";
    // 2000000 is a valid whole number but exceeds the sheet's 1048561 rows for cycles. The report
    // writes that limit without separators, while the tip groups it as 1,048,561.
    QTest::newRow("too many cycles") << "2000000" << "100" << "EditBox1"
        << "holds at most 1048561 cycles" << "結果のシートに入るのは 1,048,561 サイクルまでです。";
    QTest::newRow("negative tickets") << "3" << "-5" << "EditBox2"
        << "must not be negative" << "枚数：にマイナスの数は使えません。";
    QTest::newRow("output is a folder") << "3" << "100" << "Button"
        << "output.xlsx\": it is a folder, not a file" << "はフォルダーのため、ファイルとして保存できません。";
  }

  void failure_shows_beside_its_widget() {
    QFETCH(QString, cycle);
    QFETCH(QString, kazu);
    QFETCH(QString, shown_at);
    QFETCH(QString, report_part);
    QFETCH(QString, reason_part);
    if (shown_at == "Button") QVERIFY(QDir().mkdir("output.xlsx"));
    cycles_entry()->setText(cycle);
    kazu_entry()->setText(kazu);
    // The focus check below needs this: QApplication::focusWidget() is null while none of the
    // program's windows is active.
    root_->activateWindow();
    {
      ModalDialogCloser closer;
      QTest::mousePress(button(), Qt::LeftButton);
      QVERIFY(closer.seen().isEmpty());
    }
    // Held by reference, so that the same tip can be checked again after the key press has closed
    // it.
    const harvolin::FailureTip& tip = root_->failure_tip();
    QVERIFY(tip.isVisible());
    // The report in English for the terminal, the tip in the window's language.
    const QString report = text_of(err_).trimmed();
    QVERIFY2(report.contains(report_part), qPrintable(report));
    QVERIFY2(tip.text().contains(reason_part), qPrintable(tip.text()));
    if (shown_at == "Button") {
      // The tip gives the full path, so the user can find the folder that is in the way without
      // knowing the program's current directory.
      QVERIFY2(tip.text().startsWith(QDir::current().absoluteFilePath("output.xlsx")),
               qPrintable(tip.text()));
    }
    // Just below its widget, and without taking the focus from the window.
    auto* widget = root_->findChild<QWidget*>(shown_at);
    QVERIFY(widget != nullptr);
    // A widget's rows run from 0 to height - 1, so the point (0, height) is the first one under
    // its left edge. It is mapped to the screen because the position of a top-level window is
    // given in screen coordinates.
    QCOMPARE(tip.pos(), widget->mapToGlobal(QPoint(0, widget->height())));
    QVERIFY(!tip.isActiveWindow());
    // Only the rows that blame an entry get here. The entry has to hold the focus with its whole
    // text selected, so that the next thing typed replaces the refused text.
    if (auto* entry = qobject_cast<QLineEdit*>(widget)) {
      QCOMPARE(QApplication::focusWidget(), entry);
      QCOMPARE(entry->selectedText(), entry->text());
    }
    QCOMPARE(cycles_entry()->text(), cycle);
    QCOMPARE(kazu_entry()->text(), kazu);

    // Gone at the next key press, which types as usual.
    QTest::keyClick(kazu_entry(), Qt::Key_End);
    QVERIFY(!tip.isVisible());
    // The release is held back until here, so the tip was shown, checked and closed again while
    // the mouse button was still down.
    QTest::mouseRelease(button(), Qt::LeftButton);
  }

  void failure_tip_goes_at_a_click_and_at_the_next_press() {
    cycles_entry()->setText("abc");
    QTest::mouseClick(button(), Qt::LeftButton);
    QVERIFY(root_->failure_tip().isVisible());
    QTest::mouseClick(kazu_entry(), Qt::LeftButton);
    QVERIFY(!root_->failure_tip().isVisible());

    // The entry still holds "abc", so this press fails again and brings the tip back for the
    // second half of the test.
    QTest::mouseClick(button(), Qt::LeftButton);
    QVERIFY(root_->failure_tip().isVisible());
    cycles_entry()->setText("3");
    ModalDialogCloser closer;
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(closer.seen().size(), 1);
    QVERIFY(!root_->failure_tip().isVisible());
  }
};

}  // namespace

// The tests create windows, so the caller must have an application object running before this is
// called.
int run_main_window_runs_tests(int argc, char** argv) {
  MainWindowRunsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "main_window_runs_test.moc"
