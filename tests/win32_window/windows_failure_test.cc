#include "win32_window/windows_failure.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "saving/system_message_win32.h"

namespace harvolin {
namespace {

struct LastErrorCase {
  const char* name;
  DWORD error;
};

class WindowsFailureTest : public ::testing::TestWithParam<LastErrorCase> {};

// What failed, then the thread's last error in Windows' own words, as the
// save words its failures: never a bare number.
TEST_P(WindowsFailureTest, NamesWhatFailedAndWindowsReason) {
  SetLastError(GetParam().error);
  const std::string message = windows_failure("Cannot create the program's window").what();
  const std::string reason = system_message(GetParam().error);
  EXPECT_EQ(message, "Cannot create the program's window: " + reason);
  EXPECT_EQ(reason.find(std::to_string(GetParam().error)), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, WindowsFailureTest,
    ::testing::Values(LastErrorCase{"AccessDenied", ERROR_ACCESS_DENIED},
                      LastErrorCase{"InvalidWindowHandle", ERROR_INVALID_WINDOW_HANDLE},
                      LastErrorCase{"CannotFindWindowClass", ERROR_CANNOT_FIND_WND_CLASS}),
    [](const ::testing::TestParamInfo<LastErrorCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace harvolin
