/*
 * Checks how an exception from a handler becomes one line of text, and how run_handler calls a
 * handler and reports its failure. describe_failure is tested from a table of exceptions,
 * run_handler with a handler that throws and one that succeeds.
 */
#include "app/handler_report.h"

#include <QtTest>

#include <sstream>
#include <stdexcept>
#include <string>

#include "test_suites.h"

// The data table stores its cells as QVariant, so addColumn needs this type declared to Qt, and
// the macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// Being in the unnamed namespace, it shows how such a type's name is spelled in the report.
struct CustomFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class HandlerReportTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this first, then runs describes_type_and_message once for each row.
  void describes_type_and_message_data() {
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<QString>("expected");
    QTest::newRow("invalid_argument")
        << std::make_exception_ptr(std::invalid_argument("not a whole number: \"abc\""))
        << QString("Exception in button handler calculation_start: std::invalid_argument: "
                   "not a whole number: \"abc\"");
    QTest::newRow("own type in a namespace")
        << std::make_exception_ptr(CustomFailure("disk full"))
        << QString("Exception in button handler calculation_start: "
                   "(anonymous namespace)::CustomFailure: disk full");
    // An int has no what(), so the report has neither type nor message to give.
    QTest::newRow("not a std::exception")
        << std::make_exception_ptr(42)
        << QString("Exception in button handler calculation_start: unknown exception");
  }

  void describes_type_and_message() {
    QFETCH(std::exception_ptr, failure);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(
                 harvolin::describe_failure("button handler calculation_start", failure)),
             expected);
  }

  void run_handler_reports_one_line_and_returns_false_on_failure() {
    std::ostringstream err;
    // Shows that the false result comes from the throw, not from a handler that was never called.
    bool ran_to_the_throw = false;
    const bool ok = harvolin::run_handler(
        "button handler x",
        [&] {
          ran_to_the_throw = true;
          throw std::out_of_range("The number of cycles 2000000 is out of range.");
        },
        err);
    QVERIFY(!ok);
    QVERIFY(ran_to_the_throw);
    QCOMPARE(QString::fromStdString(err.str()),
             QString("Exception in button handler x: std::out_of_range: "
                     "The number of cycles 2000000 is out of range.\n"));
  }

  void run_handler_is_silent_when_the_handler_succeeds() {
    std::ostringstream err;
    int calls = 0;
    QVERIFY(harvolin::run_handler("button handler x", [&] { ++calls; }, err));
    QCOMPARE(calls, 1);
    QVERIFY(err.str().empty());
  }
};

}  // namespace

int run_handler_report_tests(int argc, char** argv) {
  HandlerReportTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "handler_report_test.moc"
