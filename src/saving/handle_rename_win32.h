#ifndef HARVOLIN_SAVING_HANDLE_RENAME_WIN32_H_
#define HARVOLIN_SAVING_HANDLE_RENAME_WIN32_H_

#include <windows.h>

#include <string>

// Renaming an open file through its handle, the swap of the save on Windows.
// Where the system renames by POSIX rules (Windows 10 1607 and later, on
// NTFS), a file others hold open, all of them sharing its deletion, is
// replaced and goes from the folder at once; by the older rules (older
// systems, FAT volumes, Wine) any open handle of the replaced file refuses
// the rename.
namespace harvolin {

/// Renames the open file `file` to `target` (a whole path), replacing a file
/// of that name, by POSIX rules where the system has them. Returns 0 or the
/// system's error.
DWORD rename_over(HANDLE file, const std::wstring& target);

/// Renames the open file `file` to `fresh` (a whole path that names no file)
/// by POSIX rules: what tells whether the system has them where `file` is.
/// Returns 0, or the system's error (one that is_unsupported() recognises
/// where it has no such rename).
DWORD rename_by_posix_rules(HANDLE file, const std::wstring& fresh);

/// Whether `error` says that the system or the file system knows no rename
/// by POSIX rules (older Windows, FAT volumes, Wine).
bool is_unsupported(DWORD error);

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_HANDLE_RENAME_WIN32_H_
