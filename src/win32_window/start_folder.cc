/*
 * Splits the command line into arguments and, when they are exactly the one flag, makes the
 * looked-up Documents folder the working folder.
 */
#include "win32_window/start_folder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <system_error>

namespace harvolin {

std::vector<std::wstring> program_arguments() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return {};
  // Skips the program's name; with a count of 0 both ends coincide and the list is empty.
  std::vector<std::wstring> after_name(arguments + (count > 0 ? 1 : 0), arguments + count);
  LocalFree(arguments);
  return after_name;
}

std::optional<std::filesystem::path> documents_folder() {
  wchar_t* path = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path);
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(found) && path != nullptr) folder.emplace(path);
  // Runs after a failed lookup too, as the shell function asks; a null pointer is ignored.
  CoTaskMemFree(path);
  return folder;
}

void enter_start_folder(const std::vector<std::wstring>& arguments,
                        const std::function<std::optional<std::filesystem::path>()>& documents) {
  if (arguments.size() != 1 || arguments.front() != kDocumentsFlag) return;
  const std::optional<std::filesystem::path> folder = documents();
  if (!folder) return;
  std::error_code not_entered;
  // With an error_code, a folder that cannot be entered does not throw.
  std::filesystem::current_path(*folder, not_entered);
}

}  // namespace harvolin
