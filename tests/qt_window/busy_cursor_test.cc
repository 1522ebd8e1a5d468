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
  void shows_the_wait_cursor_and_pops_it_exactly_once_data() {
    QTest::addColumn<int>("early_releases");
    QTest::addColumn<bool>("unwound");
    QTest::newRow("destroyed") << 0 << false;
    QTest::newRow("released, then destroyed") << 1 << false;
    QTest::newRow("released twice, then destroyed") << 2 << false;
    QTest::newRow("unwound by an exception") << 0 << true;
    QTest::newRow("released, then unwound by an exception") << 1 << true;
  }

  void shows_the_wait_cursor_and_pops_it_exactly_once() {
    QFETCH(int, early_releases);
    QFETCH(bool, unwound);
    const OverrideCursorsCleared cleared;
    // Someone else's override cursor, below the wait cursor on the stack: a
    // second pop would take it away.
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));

    QString while_held;
    QString after_early_release = "not released early";
    try {
      harvolin::BusyCursor busy;
      while_held = override_cursor_name();
      for (int i = 0; i < early_releases; ++i) busy.release();
      if (early_releases > 0) after_early_release = override_cursor_name();
      if (unwound) throw std::runtime_error("the work failed");
    } catch (const std::runtime_error&) {
    }

    QCOMPARE(while_held, QString("WaitCursor"));
    if (early_releases > 0) QCOMPARE(after_early_release, QString("CrossCursor"));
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
