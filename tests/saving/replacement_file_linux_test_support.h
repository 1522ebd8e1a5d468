#ifndef HARVOLIN_TESTS_SAVING_REPLACEMENT_FILE_LINUX_TEST_SUPPORT_H_
#define HARVOLIN_TESTS_SAVING_REPLACEMENT_FILE_LINUX_TEST_SUPPORT_H_

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "saving/replacement_file.h"
#include "saving/replacement_file_linux.h"
#include "saving/replacement_file_test_support.h"

// What the Linux tests of ReplacementFile share, each concern in a file of
// its own: the route's switches, the unprivileged user, the modes of files,
// and the process's umask and environment set for one case.
namespace harvolin::test {

/// The switches that make a file by the route of `route`.
inline ReplacementFileOptions options_of(const ReplacingRouteCase& route) {
  return {.allow_anonymous = route.route == ReplacementFile::Route::kAnonymous};
}

/// The user and group outcome_unprivileged runs as when the tests run as root.
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

/// Skips the current test unless it runs as root, which the case needs to
/// act as two users.
#define REQUIRE_ROOT(why)                                        \
  do {                                                           \
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: " << why; \
  } while (false)

/// The permission bits of the file at `path`.
inline mode_t mode_of(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("Cannot stat " + path.string());
  return status.st_mode & 07777;
}

/// The mode of the file the save of `directory`/`name` is writing, as anyone
/// sees it: the temporary file's by its name where it has one, else
/// (anonymous) the open file's.
inline mode_t mode_during_the_run(const ReplacementFile& file,
                                  const std::filesystem::path& directory,
                                  const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().filename().string().rfind("." + name + ".", 0) == 0) {
      return mode_of(entry.path());
    }
  }
  struct stat open_file {};
  if (::fstat(static_cast<int>(file.native_file()), &open_file) != 0) return 07777;
  return open_file.st_mode & 07777;
}

/// Sets the umask while it lives.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

/// Sets an environment variable while it lives.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* previous = std::getenv(name)) previous_ = previous;
    ::setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_SAVING_REPLACEMENT_FILE_LINUX_TEST_SUPPORT_H_
