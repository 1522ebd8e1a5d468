#include "saving/temporary_name_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <random>
#include <string>
#include <string_view>

namespace harvolin {
namespace {

/// What every temporary name ends with, so that the program knows its own.
constexpr std::string_view kSuffix = ".harvolin-tmp";
/// The characters of the random part of a temporary name.
constexpr std::string_view kNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
/// How many of them a temporary name holds.
constexpr std::size_t kUniqueLength = 6;
/// What a temporary name adds to the target's: two dots, XXXXXX, the suffix.
constexpr std::size_t kDecoration = 2 + kUniqueLength + kSuffix.size();
/// How long a leftover must have been left unmodified before it is removed.
constexpr std::time_t kLeftoverAgeSeconds = 60;

/// The part of the target's name a temporary name holds: all of it, or as
/// much as leaves room for the decoration within NAME_MAX.
std::string_view kept_part_of(std::string_view target_name) {
  return target_name.substr(0, NAME_MAX - kDecoration);
}

/// Takes `part` off the front of `rest` if `rest` starts with it.
bool take_front(std::string_view& rest, std::string_view part) {
  if (!rest.starts_with(part)) return false;
  rest.remove_prefix(part.size());
  return true;
}

/// Whether `part` could be the random part of a temporary name.
bool is_unique_part(std::string_view part) {
  return part.size() == kUniqueLength &&
         part.find_first_not_of(kNameCharacters) == std::string_view::npos;
}

/// kUniqueLength random bytes: from the system, or where it has no entropy
/// yet from the clock (any variety will do, as a taken name is tried again).
std::array<unsigned char, kUniqueLength> random_bytes() {
  std::array<unsigned char, kUniqueLength> bytes{};
  if (::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) !=
      static_cast<ssize_t>(bytes.size())) {
    std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(generator());
  }
  return bytes;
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

/// Removes `name` from the directory `directory_fd` if it is a leftover of
/// `user`'s that no save holds. Opened without following a link and without
/// waiting on what may have taken its place; removed only while the name
/// still holds the file that was checked.
void remove_if_abandoned(int directory_fd, const char* name, uid_t user) noexcept {
  struct stat found {};
  if (::fstatat(directory_fd, name, &found, AT_SYMLINK_NOFOLLOW) != 0 ||
      !may_be_left_over(found, user)) {
    return;
  }
  const int fd =
      ::openat(directory_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  if (is_abandoned(fd, found, user) && still_names(directory_fd, name, found)) {
    ::unlinkat(directory_fd, name, 0);
  }
  ::close(fd);  // and with it the lock
}

}  // namespace

std::string temporary_name_for(std::string_view target_name) {
  std::string name = ".";
  name += kept_part_of(target_name);
  name += '.';
  for (const unsigned char byte : random_bytes()) {
    name += kNameCharacters[byte % kNameCharacters.size()];
  }
  name += kSuffix;
  return name;
}

bool is_temporary_name_for(std::string_view candidate, std::string_view target_name) {
  std::string_view rest = candidate;
  if (!take_front(rest, ".") || !take_front(rest, kept_part_of(target_name)) ||
      !take_front(rest, ".")) {
    return false;
  }
  return rest.size() == kUniqueLength + kSuffix.size() &&
         is_unique_part(rest.substr(0, kUniqueLength)) && rest.substr(kUniqueLength) == kSuffix;
}

int hold_temporary_file(int fd) noexcept {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

void remove_leftover_temporaries(int directory_fd, std::string_view target_name) noexcept {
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
      remove_if_abandoned(directory_fd, entry->d_name, user);
    }
  }
  ::closedir(listing);
}

}  // namespace harvolin
