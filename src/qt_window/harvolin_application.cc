/*
 * Passes events on to Qt's own dispatch and turns an exception that escapes it into one report
 * naming the event and its receiver.
 */
#include "qt_window/harvolin_application.h"

#include <QEvent>
#include <QMetaEnum>

#include <exception>
#include <iostream>
#include <string>

#include "window/handler_report.h"

namespace harvolin {
namespace {

/// "event dispatch (MouseButtonPress to Button)": the event's type and the
/// receiver's object name, or its class name when it has none.
std::string dispatch_place(const QObject* receiver, const QEvent* event) {
  // Null for a type the enum has no key for, such as one numbered 1001, which then reads "event
  // 1001".
  const char* type_name = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
  std::string place = "event dispatch (";
  place += type_name ? std::string(type_name) : "event " + std::to_string(event->type());
  place += " to ";
  place += receiver->objectName().isEmpty() ? std::string(receiver->metaObject()->className())
                                            : receiver->objectName().toStdString();
  place += ")";
  return place;
}

}  // namespace

HarvolinApplication::HarvolinApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName("harvolin");
  setDesktopFileName("harvolin");
}

bool HarvolinApplication::notify(QObject* receiver, QEvent* event) {
  try {
    // A nested event loop dispatches through here too, so an exception is caught at the innermost
    // dispatch around it.
    return QApplication::notify(receiver, event);
  } catch (...) {
    std::cerr << describe_failure(dispatch_place(receiver, event), std::current_exception())
              << std::endl;
    // Tells the sender that the event was not handled.
    return false;
  }
}

}  // namespace harvolin
