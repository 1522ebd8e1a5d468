/*
 * Turns a caught exception into one line of text and keeps exceptions from leaving a handler.
 * run_handler() captures what the handler throws, and describe_failure() builds the line by
 * rethrowing the pointer in two helpers, one for the type and one for the message.
 */
#include "window/handler_report.h"

#include <string>
#include <typeinfo>

#include "text/visible_text.h"
#include "window/demangled_type_name.h"

namespace harvolin {

std::string exception_type_name(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    // Through a reference to a polymorphic class, typeid gives the thrown type, not
    // std::exception.
    return demangled_type_name(typeid(e));
  } catch (...) {
    return "unknown exception";
  }
}

std::optional<std::string> failure_message(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return visible_text(e.what());
  } catch (...) {
    return std::nullopt;
  }
}

std::string describe_failure(std::string_view where, const std::exception_ptr& failure) {
  std::string line = "Exception in ";
  line += visible_text(where);
  line += ": ";
  line += exception_type_name(failure);
  if (const std::optional<std::string> message = failure_message(failure)) {
    line += ": ";
    line += *message;
  }
  return line;
}

bool run_handler(std::string_view where, const std::function<void()>& handler,
                 std::ostream& err) {
  std::exception_ptr failure;
  try {
    handler();
    return true;
  } catch (...) {
    // The pointer keeps the exception alive after the catch block, where the report is written.
    failure = std::current_exception();
  }
  err << describe_failure(where, failure) << std::endl;
  return false;
}

}  // namespace harvolin
