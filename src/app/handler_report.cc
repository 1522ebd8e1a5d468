/*
 * Runs a handler so that what it throws ends as one line of text on a stream and a false result:
 * where it failed, the exception's type and, for a std::exception, its message.
 */
#include "app/handler_report.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace harvolin {
namespace {

std::string demangled(const char* mangled) {
  int status = 0;
  // The demangler allocates its result with malloc, so free() must release it, not delete; a null
  // result leaves the mangled name to be returned.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

}  // namespace

std::string exception_type_name(const std::exception_ptr& failure) {
  try {
    // Rethrowing gives access to the exception's dynamic type; `failure` must not be null.
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return demangled(typeid(e).name());
  } catch (...) {
    return "unknown exception";
  }
}

std::string describe_failure(std::string_view where, const std::exception_ptr& failure) {
  std::string line = "Exception in ";
  line += where;
  line += ": ";
  line += exception_type_name(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    line += ": ";
    line += e.what();
  } catch (...) {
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
    failure = std::current_exception();
  }
  err << describe_failure(where, failure) << std::endl;
  return false;
}

}  // namespace harvolin
