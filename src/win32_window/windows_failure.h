#ifndef HARVOLIN_WIN32_WINDOW_WINDOWS_FAILURE_H_
#define HARVOLIN_WIN32_WINDOW_WINDOWS_FAILURE_H_

#include <stdexcept>
#include <string_view>

namespace harvolin {

/// The failure of a Windows call that has just failed: what could not be
/// done and, in Windows' own words (system_message), the thread's last
/// error: "Cannot create the program's window: Access is denied.".
std::runtime_error windows_failure(std::string_view what);

}  // namespace harvolin

#endif  // HARVOLIN_WIN32_WINDOW_WINDOWS_FAILURE_H_
