#include "saving/temporary_name_win32.h"

#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace harvolin {
namespace {

/// What every temporary name ends with, so that the program knows its own.
constexpr std::wstring_view kSuffix = L".harvolin-tmp";
/// The characters of the random part of a temporary name.
constexpr std::wstring_view kNameCharacters =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
/// How many of them a temporary name holds.
constexpr std::size_t kUniqueLength = 6;
/// The longest name of a file in a folder, in UTF-16 units.
constexpr std::size_t kMaxNameLength = 255;
/// What a temporary name adds to the target's: two dots, XXXXXX, the suffix.
constexpr std::size_t kDecoration = 2 + kUniqueLength + kSuffix.size();

/// The part of a temporary name before XXXXXX: ".<target name>.", the name
/// cut short as temporary_name_for() cuts it.
std::wstring head_for(std::wstring_view target_name) {
  std::wstring head = L".";
  head += target_name.substr(0, kMaxNameLength - kDecoration);
  head += L'.';
  return head;
}

/// Whether `a` and `b` are the same name to the file system.
bool same_name(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

/// Whether every character of `part` may stand in the random part of a name.
bool is_unique_part(std::wstring_view part) {
  return part.size() == kUniqueLength &&
         part.find_first_not_of(kNameCharacters) == std::wstring_view::npos;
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

std::wstring temporary_name_for(std::wstring_view target_name, std::mt19937_64& generator) {
  std::wstring name = head_for(target_name);
  for (std::size_t i = 0; i < kUniqueLength; ++i) {
    name += kNameCharacters[generator() % kNameCharacters.size()];
  }
  name += kSuffix;
  return name;
}

bool is_temporary_name_for(std::wstring_view candidate, std::wstring_view target_name) {
  const std::wstring head = head_for(target_name);
  if (candidate.size() != head.size() + kUniqueLength + kSuffix.size()) return false;
  return same_name(candidate.substr(0, head.size()), head) &&
         is_unique_part(candidate.substr(head.size(), kUniqueLength)) &&
         same_name(candidate.substr(head.size() + kUniqueLength), kSuffix);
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
    if (!is_temporary_name_for(found.cFileName, target_name)) continue;
    remove_unless_held((folder / found.cFileName).wstring());
  } while (::FindNextFileW(search, &found));
}

}  // namespace harvolin
