#include "win32_window/standard_streams.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace harvolin {
namespace {

/// Whether the standard handle `which` leads somewhere (a file, a pipe, a
/// console).
bool has_handle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

/// The console's output code page before the program changed it.
UINT console_code_page_before = 0;

/// Gives the console its own output code page back as the program ends.
void restore_console_code_page() { SetConsoleOutputCP(console_code_page_before); }

/// Connects `stream`, which has no handle, to the attached console.
void connect_to_console(FILE* stream) {
  FILE* reopened = nullptr;
  freopen_s(&reopened, "CONOUT$", "w", stream);
}

}  // namespace

void connect_standard_streams() {
  const bool output_connected = has_handle(STD_OUTPUT_HANDLE);
  const bool error_connected = has_handle(STD_ERROR_HANDLE);
  if ((!output_connected || !error_connected) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    if (!output_connected) connect_to_console(stdout);
    if (!error_connected) connect_to_console(stderr);
    console_code_page_before = GetConsoleOutputCP();
    if (SetConsoleOutputCP(CP_UTF8)) std::atexit(restore_console_code_page);
  }
  std::cout << std::unitbuf;
}

}  // namespace harvolin
