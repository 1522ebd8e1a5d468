#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "saving/replacement_file_test_support.h"
#include "saving/system_message_win32.h"

namespace harvolin::test {
namespace {

/// WriteFile takes a DWORD of bytes at a time.
constexpr std::size_t kMostPerWrite = std::size_t{1} << 30;

/// Writes `content` through `handle`, at `at` when given, else where the file
/// stands; false on failure.
bool write_through(HANDLE handle, std::string_view content, OVERLAPPED* at) {
  while (!content.empty()) {
    const DWORD wanted = static_cast<DWORD>(std::min(content.size(), kMostPerWrite));
    DWORD written = 0;
    if (!::WriteFile(handle, content.data(), wanted, &written, at) || written == 0) return false;
    content.remove_prefix(written);
    if (at != nullptr) {
      const std::uint64_t next =
          ((std::uint64_t{at->OffsetHigh} << 32) | at->Offset) + written;
      at->Offset = static_cast<DWORD>(next & 0xFFFFFFFFu);
      at->OffsetHigh = static_cast<DWORD>(next >> 32);
    }
  }
  return true;
}

}  // namespace

std::string missing_folder_reason(std::string_view) {
  return system_message(ERROR_PATH_NOT_FOUND);
}

std::string system_reason(std::errc reason) {
  switch (reason) {
    // A missing folder on the way, or a file where a folder should be.
    case std::errc::no_such_file_or_directory:
    case std::errc::not_a_directory:
      return system_message(ERROR_PATH_NOT_FOUND);
    // The program's own word: the system's "Access denied." would read as a
    // second reason.
    case std::errc::is_a_directory:
      return "it is a folder, not a file";
    default:
      return std::make_error_code(reason).message();
  }
}

// Windows has one route.
std::unique_ptr<ReplacementFile> open_by_route(const std::filesystem::path& target,
                                               ReplacementFile::Route) {
  return std::make_unique<ReplacementFile>(target);
}

bool write_all(NativeFile file, std::string_view content) {
  return write_through(reinterpret_cast<HANDLE>(file), content, nullptr);
}

bool write_at(NativeFile file, std::uint64_t offset, std::string_view content) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  // A positioned write moves a synchronous handle's position: put it back.
  const HANDLE handle = reinterpret_cast<HANDLE>(file);
  LARGE_INTEGER position{};
  if (!::SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) return false;
  return write_through(handle, content, &at) &&
         ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
}

// The read-only attribute binds every user alike.
std::string outcome_unprivileged(const std::function<std::string()>& scenario) {
  return outcome_of(scenario);
}

}  // namespace harvolin::test
