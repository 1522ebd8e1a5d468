#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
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

namespace harvolin::test {
namespace {

/// The user and group the unprivileged children of these tests run as, when
/// the tests themselves run as root.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

/// Everything `fd` yields up to its end.
std::string read_all(int fd) {
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return content;
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace

std::string system_reason(std::errc reason) {
  // The program's own word, as on Windows.
  if (reason == std::errc::is_a_directory) return "it is a folder, not a file";
  return std::make_error_code(reason).message();
}

std::string missing_folder_reason(std::string_view folder) {
  return "its folder \"" + std::string(folder) + "\" does not exist";
}

std::unique_ptr<ReplacementFile> open_by_route(const std::filesystem::path& target,
                                               ReplacementFile::Route route) {
  const ReplacementFileOptions options{.allow_anonymous = route == ReplacementFile::Route::kAnonymous};
  return std::make_unique<RoutedReplacementFile>(target, options);
}

bool write_all(NativeFile file, std::string_view content) {
  const int fd = static_cast<int>(file);
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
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
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

std::string outcome_unprivileged(const std::function<std::string()>& scenario) {
  if (::geteuid() != 0) return outcome_of(scenario);
  return outcome_in_child(scenario, {.unprivileged = true});
}

std::string outcome_in_child(const std::function<std::string()>& scenario,
                             ChildOptions options) {
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(channel[0]);
    ::alarm(options.seconds);  // ends a child that hangs with SIGALRM
    if (options.unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(2);
    }
    const bool reported = write_all(channel[1], outcome_of(scenario));
    ::_exit(reported ? 0 : 3);
  }
  ::close(channel[1]);
  std::string outcome = read_all(channel[0]);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
    return "the child hung for " + std::to_string(options.seconds) + " seconds";
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "the child failed with status " + std::to_string(status);
  }
  return outcome;
}

}  // namespace harvolin::test
