// Starts the installed program as a user does from the Start menu: finds the
// entry the installer made, checks what it starts, opens it through the
// shell (which starts the program in the entry's working folder, with the
// entry's arguments), presses Calculation, answers the dialog and closes the
// window. Fails (exit status 1, a message on standard error) when the entry
// does not start the program with the flag that takes it to the user's
// Documents folder, from an existing folder, with the program's icon (and the
// program has one) and a description, or when the run leaves no output.xlsx
// in the Documents folder as the shell names it (FOLDERID_Documents, wherever
// it was moved) or one in the entry's working folder. Prints the entry's, the
// folders' and the workbook's paths and the entry's description.
//
//   start_menu_entry_run.exe [--through-explorer]
//
// With --through-explorer the entry is handed to Explorer on its command line
// instead, as the installer's last page does to start the program as the
// signed-in user.

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "text/wide_text_win32.h"

namespace harvolin {
namespace {

using namespace std::chrono_literals;

/// The Start-menu folder and the entry's name, both as the installer shows them.
constexpr wchar_t kEntry[] = L"ハルヴォリン\\ハルヴォリン.lnk";
/// The program's window title.
constexpr wchar_t kWindowTitle[] = L"ハルヴォリン";
/// The arguments that make the program start in the user's Documents folder.
constexpr wchar_t kDocumentsArguments[] = L"--documents";

/// Throws with `what` and the thread's last error code.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + " (error " + std::to_string(GetLastError()) + ")");
}

/// The path of known folder `id` (FOLDERID_Documents).
std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  if (FAILED(SHGetKnownFolderPath(id, 0, nullptr, &path))) fail("no known folder");
  std::filesystem::path result(path);
  CoTaskMemFree(path);
  return result;
}

/// What a Start-menu entry starts.
struct Shortcut {
  std::filesystem::path target;          ///< the program
  std::wstring arguments;                ///< its command line after its name
  std::filesystem::path working_folder;  ///< with environment variables expanded
  std::filesystem::path icon;            ///< the file of its icon
  std::wstring description;              ///< the tip the Start menu shows
};

/// `text` with its environment variables expanded, as the shell does.
std::wstring expanded(const std::wstring& text) {
  std::wstring result(32768, L'\0');
  const DWORD length = ExpandEnvironmentStringsW(text.c_str(), result.data(),
                                                 static_cast<DWORD>(result.size()));
  if (length == 0 || length > result.size()) fail("cannot expand " + utf8_from_wide(text));
  result.resize(length - 1);
  return result;
}

/// The entry at `path`, read through the shell's own link object.
Shortcut read_shortcut(const std::filesystem::path& path) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    fail("no shell link object");
  }
  IPersistFile* file = nullptr;
  link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (file == nullptr || FAILED(file->Load(path.wstring().c_str(), STGM_READ))) {
    fail("cannot read " + utf8_from_wide(path.wstring()));
  }
  wchar_t target[MAX_PATH] = {};
  wchar_t arguments[MAX_PATH] = {};
  wchar_t folder[MAX_PATH] = {};
  wchar_t icon[MAX_PATH] = {};
  wchar_t description[1024] = {};  // INFOTIPSIZE, the longest a tip may be
  int icon_index = -1;
  link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
  link->GetArguments(arguments, MAX_PATH);
  link->GetWorkingDirectory(folder, MAX_PATH);
  link->GetIconLocation(icon, MAX_PATH, &icon_index);
  link->GetDescription(description, 1024);
  file->Release();
  link->Release();
  return {expanded(target), arguments, expanded(folder), expanded(icon), description};
}

/// Whether `a` and `b` name the same existing file or folder.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

/// The Start-menu entry, in the all-users Start menu or the user's own.
std::filesystem::path find_entry() {
  for (REFKNOWNFOLDERID menu : {FOLDERID_CommonPrograms, FOLDERID_Programs}) {
    const std::filesystem::path entry = known_folder(menu) / kEntry;
    if (std::filesystem::exists(entry)) return entry;
  }
  throw std::runtime_error("no Start-menu entry " + utf8_from_wide(kEntry));
}

/// The visible top-level window of `process_id` (of any process when 0) with
/// `window_class` (any when null) and `title`; waits up to `patience`. Null
/// when none came.
HWND wait_for_window(DWORD process_id, const wchar_t* window_class, const wchar_t* title,
                     std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  do {
    for (HWND candidate = FindWindowExW(nullptr, nullptr, window_class, title);
         candidate != nullptr; candidate = FindWindowExW(nullptr, candidate, window_class, title)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(candidate, &owner);
      if ((process_id == 0 || owner == process_id) && IsWindowVisible(candidate)) return candidate;
    }
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return nullptr;
}

/// The program's process and window, once it shows: of `process` when it is
/// known, else of whichever process shows it.
std::pair<HANDLE, HWND> find_program(HANDLE process) {
  HWND window = wait_for_window(process != nullptr ? GetProcessId(process) : 0, nullptr,
                                kWindowTitle, 30s);
  if (window == nullptr) throw std::runtime_error("the program's window never showed");
  if (process == nullptr) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr) fail("cannot open the program's process");
  }
  return {process, window};
}

/// Starts `%WINDIR%\explorer.exe "<entry>"`, as the installer's last page
/// does, and lets it go its own way.
void hand_to_explorer(const std::filesystem::path& entry) {
  const std::wstring explorer = expanded(L"%WINDIR%\\explorer.exe");
  std::wstring command = L"\"" + explorer + L"\" \"" + entry.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(explorer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &started)) {
    fail("cannot start " + utf8_from_wide(command));
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
}

/// Opens the Start-menu entry at `entry` as the shell does when it is
/// clicked, or through Explorer when `through_explorer`, which starts the
/// program in the entry's working folder; returns the program's process and
/// its window.
std::pair<HANDLE, HWND> open_entry(const std::filesystem::path& entry, bool through_explorer) {
  if (through_explorer) {
    hand_to_explorer(entry);
    return find_program(nullptr);
  }
  const std::wstring file = entry.wstring();
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) fail("the shell cannot open " + utf8_from_wide(file));
  // The shell hands back the process it started when it can; a shortcut's
  // target may be started by the link object, out of its sight.
  return find_program(info.hProcess);
}

/// Starts the program from the Start-menu entry at `entry` (through Explorer
/// when `through_explorer`), runs one calculation with the window's defaults
/// and closes the window; returns the program's exit status.
DWORD run_calculation(const std::filesystem::path& entry, bool through_explorer) {
  const auto [process, window] = open_entry(entry, through_explorer);
  const DWORD id = GetProcessId(process);
  HWND button = FindWindowExW(window, nullptr, L"Button", L"Calculation");
  if (button == nullptr) throw std::runtime_error("the window has no Calculation button");
  PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  HWND dialog = wait_for_window(id, L"#32770", L"info", 120s);
  if (dialog == nullptr) throw std::runtime_error("the calculation never reported its end");
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  // The dialog is gone once the window takes input again.
  for (int attempt = 0; attempt < 1000 && !IsWindowEnabled(window); ++attempt) {
    std::this_thread::sleep_for(20ms);
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process, 30000) != WAIT_OBJECT_0) {
    TerminateProcess(process, 1);
    throw std::runtime_error("the program did not end when its window closed");
  }
  DWORD exit_code = 1;
  GetExitCodeProcess(process, &exit_code);
  CloseHandle(process);
  return exit_code;
}

/// Standard output as UTF-8 bytes, whatever the console's code page.
void print(const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
            &written, nullptr);
}

int run(bool through_explorer) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) fail("no COM");
  const std::filesystem::path entry = find_entry();
  const Shortcut shortcut = read_shortcut(entry);
  const std::filesystem::path documents = known_folder(FOLDERID_Documents);
  print("entry: " + utf8_from_wide(entry.wstring()));
  print("target: " + utf8_from_wide(shortcut.target.wstring()));
  print("arguments: " + utf8_from_wide(shortcut.arguments));
  print("working folder: " + utf8_from_wide(shortcut.working_folder.wstring()));
  print("documents: " + utf8_from_wide(documents.wstring()));
  print("description: " + utf8_from_wide(shortcut.description));
  if (shortcut.arguments != kDocumentsArguments) {
    throw std::runtime_error("the entry starts the program with \"" +
                             utf8_from_wide(shortcut.arguments) + "\", not with \"" +
                             utf8_from_wide(kDocumentsArguments) + "\"");
  }
  // The shell starts nothing from a working folder that is not there.
  if (!std::filesystem::is_directory(shortcut.working_folder)) {
    throw std::runtime_error("the entry's working folder " +
                             utf8_from_wide(shortcut.working_folder.wstring()) + " is not there");
  }
  if (!same_file(shortcut.icon, shortcut.target)) {
    throw std::runtime_error("the entry's icon is from " + utf8_from_wide(shortcut.icon.wstring()));
  }
  // The installed program still carries its icon (installed files are stripped).
  if (ExtractIconExW(shortcut.target.wstring().c_str(), -1, nullptr, nullptr, 0) == 0) {
    throw std::runtime_error("the installed program has no icon");
  }
  const std::filesystem::path workbook = documents / "output.xlsx";
  const std::filesystem::path beside_entry = shortcut.working_folder / "output.xlsx";
  std::filesystem::remove(workbook);
  std::filesystem::remove(beside_entry);
  const DWORD exit_code = run_calculation(entry, through_explorer);
  if (exit_code != 0) throw std::runtime_error("the program ended with " + std::to_string(exit_code));
  if (!std::filesystem::exists(workbook)) throw std::runtime_error("no output.xlsx in Documents");
  if (!same_file(shortcut.working_folder, documents) && std::filesystem::exists(beside_entry)) {
    throw std::runtime_error("the program wrote output.xlsx into the entry's working folder");
  }
  print("workbook: " + utf8_from_wide(workbook.wstring()));
  // Checked last, so that the run above is checked all the same.
  if (shortcut.description.empty()) throw std::runtime_error("the entry has no description");
  CoUninitialize();
  return 0;
}

}  // namespace
}  // namespace harvolin

int main(int argc, char** argv) {
  try {
    const bool through_explorer = argc > 1 && std::string(argv[1]) == "--through-explorer";
    return harvolin::run(through_explorer);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "start_menu_entry_run: %s\n", error.what());
    return 1;
  }
}
