#include "workbook/replacement_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace harvolin {
namespace {

/// The most symbolic links followed from the target (the kernel's own limit).
constexpr int kMaxLinks = 40;
/// How many unique names are tried before giving up with EEXIST.
constexpr int kNameAttempts = 100;
/// The characters of the unique end of a temporary name.
constexpr std::string_view kNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
/// How many of them end a temporary name.
constexpr std::size_t kUniqueLength = 6;

// --- Removal of named files when a signal ends the program -----------------

/// The signals whose default action ends the program and that a user or the
/// system sends to stop it.
constexpr std::array<int, 3> kCleanupSignals = {SIGINT, SIGTERM, SIGHUP};
/// How many names can be registered at once; beyond that a file is still
/// removed on every ordinary path, only not when a signal ends the program.
constexpr std::size_t kCleanupSlots = 16;

/// One name the signal handler is to remove.
struct PendingName {
  std::atomic<bool> ready{false};  ///< directory_fd and name are complete
  int directory_fd = -1;
  char name[NAME_MAX + 1] = {};
};

/// The named files not yet committed or discarded. A signal handler can reach
/// no object, so this is module-level static: the one such state here. It is
/// constant-initialized (no constructor runs) and of fixed size (a handler
/// may not allocate).
struct SignalCleanup {
  std::mutex mutex;  ///< guards all but the handler's reads of `pending`
  std::array<bool, kCleanupSlots> claimed{};
  std::size_t claimed_count = 0;
  std::array<PendingName, kCleanupSlots> pending{};
};

constinit SignalCleanup signal_cleanup;

/// The handler: removes every registered file, then ends the program with the
/// signal's default action, as it would have ended without the handler.
/// Uses async-signal-safe calls only.
void remove_pending_and_reraise(int signal_number) {
  for (PendingName& pending : signal_cleanup.pending) {
    if (pending.ready.load(std::memory_order_acquire)) {
      ::unlinkat(pending.directory_fd, pending.name, 0);
    }
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  ::raise(signal_number);  // delivered when the handler returns
}

/// The set of kCleanupSignals.
sigset_t cleanup_signal_set() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signal_number : kCleanupSignals) ::sigaddset(&set, signal_number);
  return set;
}

/// Whether `action` is the handler above.
bool is_cleanup_handler(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 &&
         action.sa_handler == &remove_pending_and_reraise;
}

/// Catches each cleanup signal that would end the program (SIG_DFL). A signal
/// the program ignores or handles itself is left as it is.
void install_cleanup_handler() {
  for (const int signal_number : kCleanupSignals) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = &remove_pending_and_reraise;
    action.sa_mask = cleanup_signal_set();
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
  }
}

/// Gives back to SIG_DFL each cleanup signal that is still caught above.
void uninstall_cleanup_handler() {
  for (const int signal_number : kCleanupSignals) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0) continue;
    if (!is_cleanup_handler(current)) continue;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

/// Registers the file `name` in `directory_fd` for removal when a cleanup
/// signal ends the program. Returns its slot, or -1 when none is free.
int register_pending(int directory_fd, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  std::lock_guard lock(signal_cleanup.mutex);
  for (std::size_t slot = 0; slot < kCleanupSlots; ++slot) {
    if (signal_cleanup.claimed[slot]) continue;
    signal_cleanup.claimed[slot] = true;
    PendingName& pending = signal_cleanup.pending[slot];
    pending.directory_fd = directory_fd;
    std::memcpy(pending.name, name.c_str(), name.size() + 1);
    pending.ready.store(true, std::memory_order_release);
    if (signal_cleanup.claimed_count++ == 0) install_cleanup_handler();
    return static_cast<int>(slot);
  }
  return -1;
}

/// Forgets the registration `slot` (-1: none).
void unregister_pending(int slot) noexcept {
  if (slot < 0) return;
  std::lock_guard lock(signal_cleanup.mutex);
  signal_cleanup.pending[slot].ready.store(false, std::memory_order_release);
  signal_cleanup.claimed[slot] = false;
  if (--signal_cleanup.claimed_count == 0) uninstall_cleanup_handler();
}

/// Holds the cleanup signals back from this thread while it lives, so that a
/// file is registered before a signal can end the program.
class CleanupSignalsHeld {
 public:
  CleanupSignalsHeld() {
    const sigset_t set = cleanup_signal_set();
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~CleanupSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
  CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// --- Names and attributes ----------------------------------------------------

/// The directory that holds `path`; "." for a bare file name.
std::filesystem::path directory_of(const std::filesystem::path& path) {
  std::filesystem::path directory = path.parent_path();
  return directory.empty() ? std::filesystem::path(".") : directory;
}

/// Follows the symbolic links `path` names, a chain of them each relative to
/// its own directory, to the file they finally name, existing or not.
/// Returns 0 or the errno of the failure (ELOOP for too many links).
int resolve_links(std::filesystem::path& path) {
  for (int links = 0;; ++links) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return 0;
    if (links == kMaxLinks) return ELOOP;
    std::error_code error;
    const std::filesystem::path link = std::filesystem::read_symlink(path, error);
    if (error) return error.value();
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
}

/// A new temporary name for the file `name`: ".<name>.XXXXXX" with a random
/// XXXXXX, `name` cut short where the whole would be too long for a name.
std::string temporary_name_for(const std::string& name) {
  constexpr std::size_t kDecoration = 2 + kUniqueLength;  // two dots, XXXXXX
  std::string result = ".";
  result += name.substr(0, NAME_MAX - kDecoration);
  result += '.';
  std::array<unsigned char, kUniqueLength> bytes{};
  if (::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) !=
      static_cast<ssize_t>(bytes.size())) {
    // No entropy yet: any variety will do, as a taken name is tried again.
    std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(generator());
  }
  for (const unsigned char byte : bytes) {
    result += kNameCharacters[byte % kNameCharacters.size()];
  }
  return result;
}

/// Gives the file `fd` the permission bits of `earlier`, and its owner and
/// group where the user may set them (EPERM is no failure: the file is then
/// the user's own, as any new file). Set-user-ID, set-group-ID and sticky
/// bits are not carried over, so that no one gains privileges by a save.
/// Returns 0 or the errno of the failure.
int take_over_attributes(int fd, const struct stat& earlier) {
  struct stat current {};
  if (::fstat(fd, &current) != 0) return errno;
  if (current.st_gid != earlier.st_gid &&
      ::fchown(fd, static_cast<uid_t>(-1), earlier.st_gid) != 0 && errno != EPERM) {
    return errno;
  }
  if (current.st_uid != earlier.st_uid &&
      ::fchown(fd, earlier.st_uid, static_cast<gid_t>(-1)) != 0 && errno != EPERM) {
    return errno;
  }
  if (::fchmod(fd, earlier.st_mode & 0777) != 0) return errno;
  return 0;
}

/// The path under /proc through which the open file `fd` can be given a name.
std::string proc_path_of(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

std::string ReplacementFile::failure_message(const std::filesystem::path& target,
                                             std::string_view reason) {
  std::string message = "Cannot save \"";
  message += target.string();
  message += "\": ";
  message += reason;
  return message;
}

ReplacementFile::ReplacementFile(std::filesystem::path target,
                                 ReplacementFileOptions options)
    : target_(std::move(target)) {
  try {
    std::filesystem::path resolved = target_;
    if (const int error = resolve_links(resolved); error != 0) fail(error);
    name_ = resolved.filename().string();
    if (name_.empty() || name_ == "." || name_ == "..") fail(EISDIR);
    open_directory(directory_of(resolved));

    struct stat earlier {};
    const bool exists = ::fstatat(directory_fd_, name_.c_str(), &earlier, 0) == 0;
    if (!exists && errno != ENOENT) fail(errno);
    if (exists && S_ISDIR(earlier.st_mode)) fail(EISDIR);
    if (exists && ::faccessat(directory_fd_, name_.c_str(), W_OK, AT_EACCESS) != 0) {
      if (errno == EACCES) {
        throw std::runtime_error(failure_message(target_, "the file is read-only"));
      }
      fail(errno);
    }

    route_ = Route::kAnonymous;
    int error = options.allow_anonymous ? open_anonymous() : EOPNOTSUPP;
    if (error != 0) {
      // Kernels and filesystems without anonymous files refuse them in
      // several ways (EOPNOTSUPP, EISDIR, EINVAL); whatever the refusal, the
      // named route is tried, and its own reason is the one reported.

      route_ = Route::kNamed;
      error = open_named();
    }
    if ((error == EACCES || error == EPERM) && exists) {
      // The directory takes no new file, but the target itself may be
      // written, so it is, as a plain write would. This gives up the safety
      // of the other routes: the earlier content is gone as soon as the run
      // starts (the file is truncated now), and a run that fails or is
      // interrupted leaves a partial file behind in place of the target.
      route_ = Route::kInPlace;
      fd_ = ::openat(directory_fd_, name_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      error = fd_ < 0 ? errno : 0;
    }
    if (error != 0) fail(error);
    if (exists && route_ != Route::kInPlace) {
      if (const int attribute_error = take_over_attributes(fd_, earlier);
          attribute_error != 0) {
        fail(attribute_error);
      }
    }
    pending_ = true;
  } catch (...) {
    discard();
    throw;
  }
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::fail(int error) const {
  throw std::runtime_error(
      failure_message(target_, std::generic_category().message(error)));
}

void ReplacementFile::open_directory(const std::filesystem::path& directory) {
  directory_fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd_ < 0 && errno == EACCES) {
    // A directory that may be searched but not listed still takes files;
    // only its final fsync is then left out.
    directory_fd_ = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (directory_fd_ < 0) fail(errno);
}

int ReplacementFile::open_anonymous() {
  fd_ = ::openat(directory_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0) return errno;
  // The file can only be given a name through /proc; without it, this route
  // cannot be committed.
  struct stat by_fd {};
  struct stat by_link {};
  if (::fstat(fd_, &by_fd) != 0 || ::stat(proc_path_of(fd_).c_str(), &by_link) != 0 ||
      by_fd.st_dev != by_link.st_dev || by_fd.st_ino != by_link.st_ino) {
    ::close(std::exchange(fd_, -1));
    return EOPNOTSUPP;
  }
  return 0;
}

int ReplacementFile::claim_temporary_name(
    const std::function<int(const char* candidate)>& make) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string candidate = temporary_name_for(name_);
    CleanupSignalsHeld held;
    const int error = make(candidate.c_str());
    if (error == 0) {
      temporary_name_ = std::move(candidate);
      cleanup_slot_ = register_pending(directory_fd_, temporary_name_);
      return 0;
    }
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

int ReplacementFile::open_named() {
  return claim_temporary_name([this](const char* candidate) {
    fd_ = ::openat(directory_fd_, candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd_ < 0 ? errno : 0;
  });
}

int ReplacementFile::link_anonymous() {
  const std::string source = proc_path_of(fd_);
  return claim_temporary_name([&](const char* candidate) {
    return ::linkat(AT_FDCWD, source.c_str(), directory_fd_, candidate, AT_SYMLINK_FOLLOW) == 0
               ? 0
               : errno;
  });
}

int ReplacementFile::rename_into_place() {
  if (::renameat(directory_fd_, temporary_name_.c_str(), directory_fd_, name_.c_str()) != 0) {
    return errno;
  }
  temporary_name_.clear();
  unregister_pending(std::exchange(cleanup_slot_, -1));
  return 0;
}

void ReplacementFile::commit() {
  if (!pending_) {
    throw std::logic_error("The replacement for \"" + target_.string() +
                           "\" has already been committed or discarded");
  }
  if (::fsync(fd_) != 0) fail_commit(errno);
  if (route_ == Route::kAnonymous) {
    if (const int error = link_anonymous(); error != 0) fail_commit(error);
  }
  if (::close(std::exchange(fd_, -1)) != 0) fail_commit(errno);
  if (route_ != Route::kInPlace) {
    if (const int error = rename_into_place(); error != 0) fail_commit(error);
  }
  pending_ = false;
  // Makes the new name durable. The new content is in place whatever this
  // returns, so a failure here is no failure of the save.
  (void)::fsync(directory_fd_);
  ::close(std::exchange(directory_fd_, -1));
}

void ReplacementFile::fail_commit(int error) {
  discard();
  fail(error);
}

void ReplacementFile::discard() noexcept {
  pending_ = false;
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_name_.empty()) {
    ::unlinkat(directory_fd_, temporary_name_.c_str(), 0);
    temporary_name_.clear();
  }
  unregister_pending(std::exchange(cleanup_slot_, -1));
  if (directory_fd_ >= 0) ::close(std::exchange(directory_fd_, -1));
}

}  // namespace harvolin
