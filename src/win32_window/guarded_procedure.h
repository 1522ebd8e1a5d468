#ifndef HARVOLIN_WIN32_WINDOW_GUARDED_PROCEDURE_H_
#define HARVOLIN_WIN32_WINDOW_GUARDED_PROCEDURE_H_

#include <windows.h>

#include <exception>
#include <iostream>
#include <string>

#include "window/handler_report.h"

namespace harvolin {

/// Runs `handle`, the program's part of a window procedure, for the message
/// `message` to the window `place` names, and returns its result. An
/// exception must not unwind through the system's frames that called the
/// procedure: one that escapes `handle` is reported on standard error in the
/// same form as a failed button handler ("Exception in event dispatch
/// (message 0x0201 to Button): ...") and the message counts as handled.
template <class Handle>
LRESULT guarded_procedure(const char* place, UINT message, Handle&& handle) noexcept {
  try {
    return handle();
  } catch (...) {
    char number[16];
    wsprintfA(number, "0x%04X", message);
    std::cerr << describe_failure("event dispatch (message " + std::string(number) + " to " +
                                      place + ")",
                                  std::current_exception())
              << std::endl;
    return 0;
  }
}

}  // namespace harvolin

#endif  // HARVOLIN_WIN32_WINDOW_GUARDED_PROCEDURE_H_
