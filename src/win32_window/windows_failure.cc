#include "win32_window/windows_failure.h"

#include <windows.h>

#include <string>

#include "saving/system_message_win32.h"

namespace harvolin {

std::runtime_error windows_failure(std::string_view what) {
  // Read before anything else can set it anew.
  const DWORD error = GetLastError();
  return std::runtime_error(std::string(what) + ": " + system_message(error));
}

}  // namespace harvolin
