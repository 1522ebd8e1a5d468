/*
 * Checks that an exception escaping an event handler becomes one line on std::cerr while the
 * program goes on. A receiver throws on two user event types, and QCoreApplication::sendEvent()
 * takes each through the running application's notify(). The suite therefore has to be run while a
 * HarvolinApplication exists, which the first test confirms.
 */
#include "qt_window/harvolin_application.h"

#include <QtTest>

#include <iostream>
#include <sstream>
#include <stdexcept>

#include "support/captured_stream.h"
#include "test_suites.h"

namespace {

using harvolin::test::CapturedStream;

/// An object whose handling of user events throws.
class ThrowingObject : public QObject {
  Q_OBJECT

 public:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::runtime_error("handler broke");
    // An int is no std::exception, so this one reaches only a handler that catches everything.
    if (event->type() == QEvent::User + 1) throw 7;
    return QObject::event(event);
  }
};

class HarvolinApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void is_the_running_application() {
    QVERIFY(qobject_cast<harvolin::HarvolinApplication*>(QCoreApplication::instance()) != nullptr);
  }

  void notify_reports_an_escaped_exception_and_goes_on() {
    ThrowingObject receiver;
    receiver.setObjectName("Thrower");
    CapturedStream cerr(std::cerr);
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&receiver, &event);
    QCOMPARE(QString::fromStdString(cerr.text()),
             QString("Exception in event dispatch (User to Thrower): std::runtime_error: "
                     "handler broke\n"));

    // The loop still delivers events afterwards.
    bool delivered = false;
    QTimer::singleShot(0, &receiver, [&] { delivered = true; });
    QTRY_VERIFY(delivered);
  }

  void notify_reports_a_non_standard_exception() {
    ThrowingObject receiver;
    CapturedStream cerr(std::cerr);
    QEvent event(static_cast<QEvent::Type>(QEvent::User + 1));
    QCoreApplication::sendEvent(&receiver, &event);
    const QString report = QString::fromStdString(cerr.text());
    // With no object name set, the receiver is reported under its class name, where the test above
    // sees "Thrower". How the event type is written between the two parts is left open.
    QVERIFY2(report.startsWith("Exception in event dispatch (") &&
                 report.endsWith(" to ThrowingObject): unknown exception\n"),
             qPrintable(report));
  }
};

}  // namespace

int run_harvolin_application_tests(int argc, char** argv) {
  HarvolinApplicationTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "harvolin_application_test.moc"
