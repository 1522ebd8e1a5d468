#include "support/child_outcome_posix.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "support/scenario_outcome.h"

namespace harvolin::test {
namespace {

/// The user and group the unprivileged children run as, when the tests
/// themselves run as root.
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

/// Writes all of `content` to `fd`; false on failure.
bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

/// Drops root's rights for nobody's; false when the system refuses.
bool drop_privileges() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNogroup) == 0 && ::setuid(kNobody) == 0;
}

/// The child's side: runs the scenario and reports its outcome on `fd`.
[[noreturn]] void run_child(int fd, const std::function<std::string()>& scenario,
                            const ChildOptions& options) {
  ::alarm(options.seconds);  // ends a child that hangs with SIGALRM
  if (options.set_up) options.set_up();
  if (options.unprivileged && ::geteuid() == 0 && !drop_privileges()) ::_exit(2);
  const bool reported = write_all(fd, outcome_of(scenario));
  ::_exit(reported ? 0 : 3);
}

/// How a child that ended with `status` is told, or `outcome` when it
/// reported one and exited cleanly.
std::string ending(int status, const std::string& outcome, unsigned seconds) {
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
    return "the child hung for " + std::to_string(seconds) + " seconds";
  }
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "the child failed with status " + std::to_string(status);
  }
  return outcome;
}

}  // namespace

std::string outcome_in_child(const std::function<std::string()>& scenario,
                             const ChildOptions& options) {
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(channel[0]);
    run_child(channel[1], scenario, options);
  }
  ::close(channel[1]);
  const std::string outcome = read_all(channel[0]);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return ending(status, outcome, options.seconds);
}

}  // namespace harvolin::test
