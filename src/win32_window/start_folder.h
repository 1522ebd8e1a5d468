#ifndef HARVOLIN_WIN32_WINDOW_START_FOLDER_H_
#define HARVOLIN_WIN32_WINDOW_START_FOLDER_H_

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harvolin {

/// The program's one argument: start in the user's Documents folder. The
/// Start-menu entry starts the program with it, as the Documents folder of
/// whoever starts it is known only then, and may have been moved (to
/// OneDrive, another drive, a network share) away from %USERPROFILE%.
inline constexpr std::wstring_view kDocumentsFlag = L"--documents";

/// The program's arguments, without its own name.
std::vector<std::wstring> program_arguments();

/// The user's Documents folder as Explorer shows it (FOLDERID_Documents,
/// wherever it was moved), or nothing when the system names none.
std::optional<std::filesystem::path> documents_folder();

/// Makes the folder the program starts in, where it writes output.xlsx, the
/// working folder: the Documents folder that `documents` names when
/// `arguments` are kDocumentsFlag alone. Any other arguments are ignored,
/// and the working folder stays the one the program was started in, as it
/// does when `documents` names none or one that cannot be entered.
void enter_start_folder(
    const std::vector<std::wstring>& arguments,
    const std::function<std::optional<std::filesystem::path>()>& documents = documents_folder);

}  // namespace harvolin

#endif  // HARVOLIN_WIN32_WINDOW_START_FOLDER_H_
