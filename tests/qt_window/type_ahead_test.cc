// The input made while a run held the event loop: told from other events,
// and dropped (not deferred) when the run ends, while the rest is delivered.

#include "qt_window/type_ahead.h"

#include <QtTest>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpontaneKeyEvent>

#include "test_suites.h"
#include "window_test_support.h"

namespace {

using harvolin::test::ModalDialogCloser;
using harvolin::test::text_of;

/// Counts the events of type kNoted that reach it.
class EventCounter : public QObject {
 public:
  // QEvent::User is the first value Qt leaves to applications, so no event of Qt's own is counted
  // by mistake.
  static constexpr QEvent::Type kNoted = QEvent::User;

  bool event(QEvent* event) override {
    // Everything else goes to the base class, which QObject relies on for timers, deferred calls
    // and the like.
    if (event->type() != kNoted) return QObject::event(event);
    ++count_;
    return true;
  }
  int count() const { return count_; }

 private:
  int count_ = 0;
};

/// Posts a key typed on `widget`: `key` going down with `text`, and up.
void post_typed(QWidget* widget, Qt::Key key, const QString& text) {
  // The queue owns a posted event and deletes it, hence the plain new. Posting only queues the
  // keys, so they wait as input does while a run holds the event loop.
  QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
  QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

/// Posts a click of the left mouse button in the middle of `widget`.
void post_click(QWidget* widget) {
  const QPointF middle = QRectF(widget->rect()).center();
  const QPointF global = widget->mapToGlobal(middle);
  QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, middle, global,
                                                      Qt::LeftButton, Qt::LeftButton,
                                                      Qt::NoModifier));
  // The last button argument is the state after the event: the left button is held after the
  // press, and none is after the release.
  QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, middle, global,
                                                      Qt::LeftButton, Qt::NoButton,
                                                      Qt::NoModifier));
}

class TypeAheadTest : public harvolin::test::WindowTest {
  Q_OBJECT

 private slots:
  // Qt Test runs the function of the same name without _data once per row. The event type travels
  // as an int and is cast back there.
  void tells_user_input_from_other_events_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("spontaneous");
    QTest::addColumn<bool>("input");
    QTest::newRow("key press") << int(QEvent::KeyPress) << true << true;
    QTest::newRow("key release") << int(QEvent::KeyRelease) << true << true;
    QTest::newRow("shortcut override") << int(QEvent::ShortcutOverride) << true << true;
    QTest::newRow("mouse press") << int(QEvent::MouseButtonPress) << true << true;
    QTest::newRow("mouse release") << int(QEvent::MouseButtonRelease) << true << true;
    QTest::newRow("double click") << int(QEvent::MouseButtonDblClick) << true << true;
    QTest::newRow("wheel") << int(QEvent::Wheel) << true << true;
    QTest::newRow("frame press") << int(QEvent::NonClientAreaMouseButtonPress) << true << true;
    QTest::newRow("input method") << int(QEvent::InputMethod) << true << true;
    QTest::newRow("window system's close") << int(QEvent::Close) << true << true;
    // Same type as the row above with the opposite result: for a close, only the spontaneous flag
    // decides.
    QTest::newRow("program's own close") << int(QEvent::Close) << false << false;
    // Spontaneous but not input, so the flag alone is not enough either; the type counts too.
    QTest::newRow("mouse move") << int(QEvent::MouseMove) << true << false;
    QTest::newRow("enter") << int(QEvent::Enter) << true << false;
    QTest::newRow("paint") << int(QEvent::Paint) << true << false;
    QTest::newRow("timer") << int(QEvent::Timer) << false << false;
    QTest::newRow("expose") << int(QEvent::Expose) << true << false;
  }

  void tells_user_input_from_other_events() {
    QFETCH(int, type);
    QFETCH(bool, spontaneous);
    QFETCH(bool, input);
    QEvent event(static_cast<QEvent::Type>(type));
    // The event is a bare QEvent, so the function under test can go by its type and this flag
    // only, not by a cast to a key or mouse event.
    if (spontaneous) QSpontaneKeyEvent::setSpontaneous(&event);
    QCOMPARE(harvolin::is_user_input(event), input);
  }

  void drops_waiting_input_and_delivers_the_rest() {
    cycles_entry()->setFocus();
    // Puts the cursor after "300" with nothing selected, so that a 7 that got through would show
    // as "3007".
    cycles_entry()->end(false);
    EventCounter counter;
    post_typed(cycles_entry(), Qt::Key_7, "7");
    post_click(button());
    QCoreApplication::postEvent(&counter, new QEvent(EventCounter::kNoted));

    // Should the click get through and start a run, this closes its dialog, which would otherwise
    // block the test.
    ModalDialogCloser closer;
    harvolin::drop_type_ahead();
    // Checked before processEvents(), so the drop itself must have delivered this event.
    QCOMPARE(counter.count(), 1);
    // Dropped, not kept for later.
    QCoreApplication::processEvents();
    QCOMPARE(cycles_entry()->text(), QString("300"));
    QVERIFY2(out_.str().empty(), qPrintable(text_of(out_)));
    QVERIFY(closer.seen().isEmpty());
  }

  void input_made_after_the_drop_is_delivered() {
    cycles_entry()->setFocus();
    cycles_entry()->end(false);
    // Nothing typed is waiting yet. The key posted next must arrive, which shows that the drop
    // leaves no lasting filter behind.
    harvolin::drop_type_ahead();
    post_typed(cycles_entry(), Qt::Key_7, "7");
    QCoreApplication::processEvents();
    QCOMPARE(cycles_entry()->text(), QString("3007"));
  }
};

}  // namespace

int run_type_ahead_tests(int argc, char** argv) {
  TypeAheadTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "type_ahead_test.moc"
