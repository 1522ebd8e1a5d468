/*
 * Supplies the Linux side of the shared test helpers: the expected error wording, the choice of
 * route through ReplacementFileOptions, complete writes on a raw descriptor, and a run without
 * root's powers.
 */
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "saving/replacement_file_linux.h"
#include "saving/replacement_file_test_support.h"
#include "support/child_outcome_posix.h"

namespace harvolin::test {

std::string system_reason(std::errc reason) {
  // The program's own word, as on Windows.
  if (reason == std::errc::is_a_directory) return "it is a folder, not a file";
  // Gives the C library's text, such as "Permission denied" for permission_denied.
  return std::make_error_code(reason).message();
}

std::string missing_folder_reason(std::string_view folder) {
  return "its folder \"" + std::string(folder) + "\" does not exist";
}

std::unique_ptr<ReplacementFile> open_by_route(const std::filesystem::path& target,
                                               ReplacementFile::Route route) {
  // Any route other than kAnonymous only switches anonymous files off; the class then picks among
  // what remains.
  const ReplacementFileOptions options{.allow_anonymous = route == ReplacementFile::Route::kAnonymous};
  return std::make_unique<RoutedReplacementFile>(target, options);
}

bool write_all(NativeFile file, std::string_view content) {
  const int fd = static_cast<int>(file);
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    // A signal arriving before any byte was written is no failure, so the same bytes are tried
    // again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool write_at(NativeFile file, std::uint64_t offset, std::string_view content) {
  const int fd = static_cast<int>(file);
  while (!content.empty()) {
    const ssize_t written =
        ::pwrite(fd, content.data(), content.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(written));
    // After a short write the rest must follow on: 3 of 8 bytes written at offset 4 continue at 7.
    // pwrite() itself leaves the descriptor's position alone.
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

std::string outcome_unprivileged(const std::function<std::string()>& scenario) {
  // Only root needs the child process; other users are already bound by permissions.
  if (::geteuid() != 0) return outcome_of(scenario);
  return outcome_in_child(scenario, {.unprivileged = true});
}

}  // namespace harvolin::test
