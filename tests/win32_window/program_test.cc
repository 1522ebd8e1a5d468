// The program itself, started as a user's shell starts it with its standard
// output and error redirected, and driven through its window's messages.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/scratch_directory.h"
#include "text/wide_text_win32.h"
#include "window_test_support.h"

namespace harvolin {
namespace {

using namespace std::chrono_literals;

/// The first visible top-level window of process `process_id` whose class is
/// `window_class` and, unless null, whose title is `title`; waits up to 20 s
/// for it. Returns null when none came.
HWND wait_for_window(DWORD process_id, const wchar_t* window_class, const wchar_t* title) {
  for (int attempt = 0; attempt < 2000; ++attempt) {
    HWND found = nullptr;
    for (HWND candidate = FindWindowExW(nullptr, nullptr, window_class, title);
         candidate != nullptr;
         candidate = FindWindowExW(nullptr, candidate, window_class, title)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(candidate, &owner);
      if (owner == process_id && IsWindowVisible(candidate)) found = candidate;
    }
    if (found != nullptr) return found;
    std::this_thread::sleep_for(10ms);
  }
  return nullptr;
}

/// An inheritable handle of a new file at `path`, for a child's output.
HANDLE inheritable_file(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  return CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(ProgramTest, RunWritesItsLinesAsUtf8ToRedirectedOutput) {
  test::ScratchDirectory dir;
  HANDLE out = inheritable_file(dir.path() / "stdout.txt");
  HANDLE err = inheritable_file(dir.path() / "stderr.txt");
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  ASSERT_NE(err, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + test::program_path() + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             dir.path().wstring().c_str(), &startup, &process))
      << GetLastError();
  CloseHandle(out);
  CloseHandle(err);

  HWND window = wait_for_window(process.dwProcessId, L"HarvolinMainWindow", nullptr);
  ASSERT_NE(window, nullptr);
  HWND button = FindWindowExW(window, nullptr, L"Button", L"Calculation");
  ASSERT_NE(button, nullptr);
  PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  HWND dialog = wait_for_window(process.dwProcessId, L"#32770", L"info");
  ASSERT_NE(dialog, nullptr);
  // Each line is in the file as soon as it is written: the last one before
  // the dialog is there while the dialog shows.
  const std::string before_answer = test::file_content(dir.path() / "stdout.txt");
  EXPECT_NE(before_answer.find("Calculation completed"), std::string::npos) << before_answer;
  EXPECT_EQ(before_answer.find("showinfo"), std::string::npos);
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  // The dialog is gone once the program's window takes input again.
  for (int attempt = 0; attempt < 2000 && !IsWindowEnabled(window); ++attempt) {
    std::this_thread::sleep_for(10ms);
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  DWORD exit_code = 1;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  EXPECT_EQ(exit_code, 0u);
  const std::string output = test::file_content(dir.path() / "stdout.txt");
  EXPECT_NO_THROW(wide_from_utf8(output));
  // The lines end as Windows' text files do.
  const std::string end = "\r\nCalculation completed\r\nshowinfo ok\r\n";
  ASSERT_GE(output.size(), end.size());
  EXPECT_EQ(output.substr(output.size() - end.size()), end) << output;
  EXPECT_EQ(test::file_content(dir.path() / "stderr.txt"), "");
  EXPECT_GT(std::filesystem::file_size(dir.path() / "output.xlsx"), 0u);
}

}  // namespace
}  // namespace harvolin
