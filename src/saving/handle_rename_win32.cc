#include "saving/handle_rename_win32.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace harvolin {
namespace {

// What mingw-w64's headers declare only for Windows 10 1607 and later, which
// this build does not require: the rename that follows POSIX rules, asked for
// first, and the structure with the flags it reads.

/// FileRenameInfoEx of FILE_INFO_BY_HANDLE_CLASS.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
/// FILE_RENAME_FLAG_REPLACE_IF_EXISTS: a file of the new name is replaced.
constexpr DWORD kRenameReplaceIfExists = 0x1;
/// FILE_RENAME_FLAG_POSIX_SEMANTICS: a replaced file others hold open, sharing
/// its deletion, goes from the folder at once rather than refusing the rename.
constexpr DWORD kRenamePosixSemantics = 0x2;
/// FILE_RENAME_INFO with the flags of FileRenameInfoEx in the place of
/// ReplaceIfExists.
struct RenameInformation {
  union {
    BOOLEAN replace_if_exists;  ///< FileRenameInfo
    DWORD flags;                ///< FileRenameInfoEx
  };
  HANDLE root_directory;
  DWORD file_name_length;  ///< in bytes
  WCHAR file_name[1];
};
static_assert(offsetof(RenameInformation, file_name) == offsetof(FILE_RENAME_INFO, FileName));

/// Renames the open file `file` to `target` (a whole path) through the
/// information class `kind`, `how` being its flags (FileRenameInfoEx) or
/// whether to replace (FileRenameInfo). Returns 0 or the system's error.
DWORD set_rename_information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, DWORD how,
                             const std::wstring& target) {
  const std::size_t name_bytes = target.size() * sizeof(wchar_t);
  std::vector<std::byte> buffer(sizeof(RenameInformation) + name_bytes);
  auto* rename = reinterpret_cast<RenameInformation*>(buffer.data());
  if (kind == FileRenameInfo) {
    rename->replace_if_exists = how != 0 ? TRUE : FALSE;
  } else {
    rename->flags = how;
  }
  rename->root_directory = nullptr;
  rename->file_name_length = static_cast<DWORD>(name_bytes);
  std::memcpy(rename->file_name, target.data(), name_bytes);
  return ::SetFileInformationByHandle(file, kind, rename, static_cast<DWORD>(buffer.size()))
             ? 0
             : ::GetLastError();
}

}  // namespace

bool is_unsupported(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_NOT_SUPPORTED || error == ERROR_CALL_NOT_IMPLEMENTED;
}

DWORD rename_over(HANDLE file, const std::wstring& target) {
  const DWORD error = set_rename_information(
      file, kFileRenameInfoEx, kRenameReplaceIfExists | kRenamePosixSemantics, target);
  if (!is_unsupported(error)) return error;
  return set_rename_information(file, FileRenameInfo, TRUE, target);
}

DWORD rename_by_posix_rules(HANDLE file, const std::wstring& fresh) {
  return set_rename_information(file, kFileRenameInfoEx, kRenamePosixSemantics, fresh);
}

}  // namespace harvolin
