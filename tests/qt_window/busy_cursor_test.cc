/*
 * Checks that an object held for a scope puts a wait cursor on top of the application's override
 * cursors and takes off that one entry alone when the scope ends, whether normally or by an
 * exception. A data function supplies the two ways of leaving, and the runner at the end hands the
 * suite to QTest.
 */
#include "qt_window/busy_cursor.h"

#include <QtTest>

#include <QCursor>
#include <QGuiApplication>

#include <stdexcept>

#include "test_suites.h"
#include "window_test_support.h"

namespace {

using harvolin::test::override_cursor_name;
using harvolin::test::OverrideCursorsCleared;

class BusyCursorTest : public QObject {
  Q_OBJECT

 private slots:
  void shows_the_wait_cursor_and_pops_only_its_own_data() {
    QTest::addColumn<bool>("unwound");
    QTest::newRow("destroyed") << false;
    QTest::newRow("unwound by an exception") << true;
  }

  void shows_the_wait_cursor_and_pops_only_its_own() {
    QFETCH(bool, unwound);
    const OverrideCursorsCleared cleared;
    // Someone else's override cursor, below the wait cursor on the stack: a
    // second pop would take it away.
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));

    // Read inside the scope but compared after it, so that the row which throws gets the same
    // check as the other.
    QString while_held;
    try {
      harvolin::BusyCursor busy;
      while_held = override_cursor_name();
      if (unwound) throw std::runtime_error("the work failed");
    } catch (const std::runtime_error&) {
    }

    QCOMPARE(while_held, QString("WaitCursor"));
    QCOMPARE(override_cursor_name(), QString("CrossCursor"));
    QGuiApplication::restoreOverrideCursor();
    QCOMPARE(override_cursor_name(), QString("none"));
  }
};

}  // namespace

int run_busy_cursor_tests(int argc, char** argv) {
  BusyCursorTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "busy_cursor_test.moc"
