#include "saving/temporary_name_win32.h"

#include <windows.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "saving/temporary_name.h"

namespace harvolin {
namespace {

/// Whether `a` and `b` are the same name to the file system.
bool same_name(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

/// Closes a search of a folder when it goes.
struct SearchCloser {
  void operator()(HANDLE search) const { ::FindClose(search); }
};

/// Removes the file at `path` if no one holds it open: the open shares
/// nothing, so it fails while any other handle is open, and the file goes as
/// it closes. A link is removed itself, not what it leads to.
void remove_unless_held(const std::wstring& path) noexcept {
  const HANDLE file = ::CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr);
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
}

}  // namespace

std::mt19937_64 temporary_name_generator() {
  LARGE_INTEGER counter{};
  ::QueryPerformanceCounter(&counter);
  std::seed_seq seed{static_cast<unsigned>(counter.QuadPart),
                     static_cast<unsigned>(counter.QuadPart >> 32),
                     static_cast<unsigned>(::GetCurrentProcessId()),
                     static_cast<unsigned>(::GetTickCount64())};
  return std::mt19937_64(seed);
}

void remove_leftover_temporaries(const std::filesystem::path& folder,
                                 std::wstring_view target_name) noexcept {
  const std::wstring pattern = (folder / L"*").wstring();
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  const std::unique_ptr<void, SearchCloser> searching(search);
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!is_temporary_name_for(found.cFileName, target_name, same_name)) continue;
    remove_unless_held((folder / found.cFileName).wstring());
  } while (::FindNextFileW(search, &found));
}

}  // namespace harvolin
