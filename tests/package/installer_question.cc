// Starts an installer as a user does (not silent) and prints the question its
// first message box asks, then answers Cancel, which ends the installer
// untouched. Fails (exit status 1, a message on standard error) when no
// message box shows within a minute or the installer does not end.
//
//   installer_question.exe <installer.exe>

#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "text/wide_text_win32.h"

namespace harvolin {
namespace {

using namespace std::chrono_literals;

/// What find_message_box looks for and finds.
struct Search {
  DWORD process_id;
  HWND found = nullptr;
};

/// The visible dialog of `process_id`, or null.
HWND find_message_box(DWORD process_id) {
  Search search{process_id};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto* search = reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t window_class[16] = {};
        GetClassNameW(window, window_class, 16);
        if (owner != search->process_id || !IsWindowVisible(window) ||
            std::wstring(window_class) != L"#32770") {
          return TRUE;
        }
        search->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

/// The longest text of the static controls of `dialog`: its message.
std::wstring message_of(HWND dialog) {
  std::wstring message;
  for (HWND child = FindWindowExW(dialog, nullptr, L"Static", nullptr); child != nullptr;
       child = FindWindowExW(dialog, child, L"Static", nullptr)) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(child, text.data(),
                                                         static_cast<int>(text.size()))));
    if (text.size() > message.size()) message = text;
  }
  return message;
}

int run(const std::wstring& installer) {
  std::wstring command = L"\"" + installer + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(installer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &started)) {
    throw std::runtime_error("cannot start " + utf8_from_wide(installer));
  }
  CloseHandle(started.hThread);
  HWND dialog = nullptr;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (dialog == nullptr && std::chrono::steady_clock::now() < deadline &&
         WaitForSingleObject(started.hProcess, 0) == WAIT_TIMEOUT) {
    std::this_thread::sleep_for(50ms);
    dialog = find_message_box(started.dwProcessId);
  }
  if (dialog == nullptr) {
    TerminateProcess(started.hProcess, 1);
    throw std::runtime_error("the installer asked nothing");
  }
  const std::string message = utf8_from_wide(message_of(dialog)) + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), message.data(), static_cast<DWORD>(message.size()),
            &written, nullptr);
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  if (WaitForSingleObject(started.hProcess, 60000) != WAIT_OBJECT_0) {
    TerminateProcess(started.hProcess, 1);
    throw std::runtime_error("the installer did not end at Cancel");
  }
  CloseHandle(started.hProcess);
  return 0;
}

}  // namespace
}  // namespace harvolin

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 2) {
    std::fprintf(stderr, "usage: installer_question.exe <installer.exe>\n");
    return 2;
  }
  try {
    return harvolin::run(argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "installer_question: %s\n", error.what());
    return 1;
  }
}
