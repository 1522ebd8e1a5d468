#include "saving/temporary_name_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "saving/temporary_name.h"

namespace harvolin {
namespace {

/// How many 32-bit words of the system's entropy seed a generator of names.
constexpr std::size_t kSeedWords = 4;
/// How long a leftover must have been left unmodified before it is removed.
constexpr std::time_t kLeftoverAgeSeconds = 60;

/// A seed from the system's entropy; nothing where it has none yet.
std::optional<std::array<std::uint32_t, kSeedWords>> system_seed() {
  std::array<std::uint32_t, kSeedWords> seed{};
  const auto size = static_cast<ssize_t>(sizeof seed);
  if (::getrandom(seed.data(), sizeof seed, GRND_NONBLOCK) != size) return std::nullopt;
  return seed;
}

/// Whether `a` and `b` are the status of one and the same file.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// Whether the file of `status` may be a leftover of a save by `user`: a
/// regular file (no link, no directory) of that user's, unmodified for
/// kLeftoverAgeSeconds.
bool may_be_left_over(const struct stat& status, uid_t user) {
  return S_ISREG(status.st_mode) && status.st_uid == user &&
         std::time(nullptr) - status.st_mtim.tv_sec >= kLeftoverAgeSeconds;
}

/// Whether `name` in the directory `directory_fd` still names the file of
/// `status`, not following a link.
bool still_names(int directory_fd, const char* name, const struct stat& status) {
  struct stat named {};
  return ::fstatat(directory_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_file(named, status);
}

/// Whether the open file `fd`, found as `found`, is a leftover of `user`'s
/// that no save holds: still that file, and with its lock (which this takes)
/// free and its age checked again under the lock.
bool is_abandoned(int fd, const struct stat& found, uid_t user) {
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !same_file(opened, found)) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  return ::fstat(fd, &opened) == 0 && may_be_left_over(opened, user);
}

/// Moves `from` to the fresh name `to` in the directory `directory_fd`,
/// never over a file of that name. Where the filesystem cannot refuse to
/// replace (EINVAL: NFS, SMB), `to` is looked for first. Returns whether it
/// moved.
bool move_to_fresh_name(int directory_fd, const char* from, const char* to) noexcept {
  if (::renameat2(directory_fd, from, directory_fd, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL) return false;
  struct stat taken {};
  return ::fstatat(directory_fd, to, &taken, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
         ::renameat(directory_fd, from, directory_fd, to) == 0;
}

/// Moves `from` back to `to` in the directory `directory_fd` unless `to`
/// names a file again; where the filesystem cannot refuse to replace, by a
/// new link, which never replaces.
void move_back(int directory_fd, const char* from, const char* to) noexcept {
  if (::renameat2(directory_fd, from, directory_fd, to, RENAME_NOREPLACE) == 0 ||
      errno != EINVAL) {
    return;
  }
  if (::linkat(directory_fd, from, directory_fd, to, 0) == 0) ::unlinkat(directory_fd, from, 0);
}

/// Removes the checked file open as `fd` by its name `name` in the directory
/// `directory_fd`. No call removes a file by its descriptor, and another file
/// may have been renamed to `name` since the check, so the name is first
/// moved to `private_name`, one no one else uses, and removed there only if
/// it holds the file of `fd`; whatever else the move took is moved back. A
/// program ended in between leaves a leftover of the same shape.
void remove_checked(int directory_fd, const char* name, int fd,
                    const char* private_name) noexcept {
  if (!move_to_fresh_name(directory_fd, name, private_name)) return;
  struct stat checked {};
  if (::fstat(fd, &checked) == 0 && still_names(directory_fd, private_name, checked)) {
    ::unlinkat(directory_fd, private_name, 0);
  } else {
    move_back(directory_fd, private_name, name);
  }
}

/// Removes `name`, a temporary name of `target_name`, from the directory
/// `directory_fd` if it is a leftover of `user`'s that no save holds (see
/// remove_leftover_temporaries). Opened without following a link and without
/// waiting on what may have taken its place; removed only where the name
/// still holds the file that was checked (see remove_checked), moved to a
/// fresh name drawn from `names`.
void remove_if_abandoned(int directory_fd, const char* name, std::string_view target_name,
                         uid_t user, std::mt19937_64& names,
                         const LeftoverCheckedHook& once_checked) noexcept {
  struct stat found {};
  if (::fstatat(directory_fd, name, &found, AT_SYMLINK_NOFOLLOW) != 0 ||
      !may_be_left_over(found, user)) {
    return;
  }
  const int fd =
      ::openat(directory_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  if (is_abandoned(fd, found, user)) {
    try {
      const std::string private_name = temporary_name_for(target_name, names);
      if (once_checked) once_checked(directory_fd, name);
      remove_checked(directory_fd, name, fd, private_name.c_str());
    } catch (...) {
      // No memory for the name: the leftover stays.
    }
  }
  ::close(fd);  // and with it the lock
}

}  // namespace

std::mt19937_64 temporary_name_generator() {
  if (const auto seed = system_seed()) {
    std::seed_seq sequence(seed->begin(), seed->end());
    return std::mt19937_64(sequence);
  }
  return std::mt19937_64(static_cast<std::uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
}

int hold_temporary_file(int fd) noexcept {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

void remove_leftover_temporaries(int directory_fd, std::string_view target_name,
                                 std::mt19937_64& names,
                                 const LeftoverCheckedHook& once_checked) noexcept {
  // A directory that may be searched but not listed keeps its leftovers.
  const int listing_fd = ::openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return;
  DIR* const listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return;
  }
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(listing)) {
    if (is_temporary_name_for(entry->d_name, target_name)) {
      remove_if_abandoned(directory_fd, entry->d_name, target_name, user, names, once_checked);
    }
  }
  ::closedir(listing);
}

}  // namespace harvolin
