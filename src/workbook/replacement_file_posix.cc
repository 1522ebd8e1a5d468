#include "workbook/replacement_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "workbook/signal_cleanup_posix.h"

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

/// The file descriptors and names of a replacement on POSIX systems.
class ReplacementFile::Impl {
 public:
  /// See ReplacementFile's constructor.
  Impl(std::filesystem::path target, ReplacementFileOptions options);
  /// Discards the file unless it has been committed.
  ~Impl() { discard(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  /// The new content's descriptor; -1 after commit or discard.
  int fd() const { return fd_; }
  /// How the new content reaches the target.
  Route route() const { return route_; }
  /// See ReplacementFile::commit.
  void commit();
  /// See ReplacementFile::discard.
  void discard() noexcept;

 private:
  /// Throws the failure to save with the system's reason for `error`.
  [[noreturn]] void fail(int error) const;
  /// Follows the target's links and opens the directory of the file they
  /// name: sets name_ and directory_fd_.
  void resolve_target();
  /// Opens directory_fd_ on `directory`.
  void open_directory(const std::filesystem::path& directory);
  /// The status of the earlier file of the target's name, if there is one;
  /// throws when it may not be replaced (a directory, or read-only).
  std::optional<struct stat> check_earlier_file() const;
  /// Makes fd_ by the first route that works: anonymous (where `options`
  /// allow it), named, or in place (only over an earlier file, when the
  /// directory takes no new file). Sets route_; throws when none works.
  void open_route(ReplacementFileOptions options, bool earlier_exists);
  /// Makes fd_ an anonymous file in the directory. Returns 0, or the errno
  /// of the failure (EOPNOTSUPP when the route is not available).
  int open_anonymous();
  /// Makes fd_ a new, uniquely named file in the directory. Returns 0 or the
  /// errno of the failure.
  int open_named();
  /// Makes fd_ the target itself, truncated. Returns 0 or the errno.
  int open_in_place();
  /// Tries fresh names ".<name>.XXXXXX" in the directory until `make` (which
  /// creates a file of the candidate name, returning 0 or the errno) succeeds,
  /// then keeps the name as temporary_name_, registered for removal on a
  /// signal. Returns 0, or the errno of the failure (EEXIST when every name
  /// tried was taken).
  int claim_temporary_name(const std::function<int(const char* candidate)>& make);
  /// Gives the anonymous file a unique temporary name in the directory.
  /// Returns 0 or the errno of the failure.
  int link_anonymous();
  /// Puts the temporary name in place of the target. Returns 0 or the errno.
  int rename_into_place();
  /// Discards everything, then throws the failure for `error`.
  [[noreturn]] void fail_commit(int error);

  std::filesystem::path target_;  ///< as given, for messages
  std::string name_;              ///< the resolved target's name in its directory
  int directory_fd_ = -1;         ///< the resolved target's directory
  int fd_ = -1;                   ///< the new content
  Route route_ = Route::kAnonymous;
  std::string temporary_name_;    ///< a name of ours in the directory, if any
  int cleanup_slot_ = -1;         ///< where temporary_name_ is registered for signals
  bool pending_ = false;          ///< neither committed nor discarded
};

ReplacementFile::Impl::Impl(std::filesystem::path target, ReplacementFileOptions options)
    : target_(std::move(target)) {
  try {
    resolve_target();
    const std::optional<struct stat> earlier = check_earlier_file();
    open_route(options, earlier.has_value());
    if (earlier && route_ != Route::kInPlace) {
      if (const int error = take_over_attributes(fd_, *earlier); error != 0) fail(error);
    }
    pending_ = true;
  } catch (...) {
    discard();
    throw;
  }
}

void ReplacementFile::Impl::fail(int error) const {
  throw std::runtime_error(
      failure_message(target_, std::generic_category().message(error)));
}

void ReplacementFile::Impl::resolve_target() {
  std::filesystem::path resolved = target_;
  if (const int error = resolve_links(resolved); error != 0) fail(error);
  name_ = resolved.filename().string();
  if (name_.empty() || name_ == "." || name_ == "..") fail(EISDIR);
  open_directory(directory_of(resolved));
}

void ReplacementFile::Impl::open_directory(const std::filesystem::path& directory) {
  directory_fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd_ < 0 && errno == EACCES) {
    // A directory that may be searched but not listed still takes files;
    // only its final fsync is then left out.
    directory_fd_ = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (directory_fd_ < 0) fail(errno);
}

std::optional<struct stat> ReplacementFile::Impl::check_earlier_file() const {
  struct stat earlier {};
  if (::fstatat(directory_fd_, name_.c_str(), &earlier, 0) != 0) {
    if (errno != ENOENT) fail(errno);
    return std::nullopt;
  }
  if (S_ISDIR(earlier.st_mode)) fail(EISDIR);
  if (::faccessat(directory_fd_, name_.c_str(), W_OK, AT_EACCESS) != 0) {
    if (errno == EACCES) {
      throw std::runtime_error(failure_message(target_, "the file is read-only"));
    }
    fail(errno);
  }
  return earlier;
}

void ReplacementFile::Impl::open_route(ReplacementFileOptions options, bool earlier_exists) {
  route_ = Route::kAnonymous;
  int error = options.allow_anonymous ? open_anonymous() : EOPNOTSUPP;
  if (error != 0) {
    // Kernels and filesystems without anonymous files refuse them in
    // several ways (EOPNOTSUPP, EISDIR, EINVAL); whatever the refusal, the
    // named route is tried, and its own reason is the one reported.
    route_ = Route::kNamed;
    error = open_named();
  }
  if ((error == EACCES || error == EPERM) && earlier_exists) {
    // The directory takes no new file, but the target itself may be
    // written, so it is, as a plain write would. This gives up the safety
    // of the other routes: the earlier content is gone as soon as the run
    // starts (the file is truncated now), and a run that fails or is
    // interrupted leaves a partial file behind in place of the target.
    route_ = Route::kInPlace;
    error = open_in_place();
  }
  if (error != 0) fail(error);
}

int ReplacementFile::Impl::open_anonymous() {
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

int ReplacementFile::Impl::open_named() {
  return claim_temporary_name([this](const char* candidate) {
    fd_ = ::openat(directory_fd_, candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd_ < 0 ? errno : 0;
  });
}

int ReplacementFile::Impl::open_in_place() {
  fd_ = ::openat(directory_fd_, name_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  return fd_ < 0 ? errno : 0;
}

int ReplacementFile::Impl::claim_temporary_name(
    const std::function<int(const char* candidate)>& make) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string candidate = temporary_name_for(name_);
    CleanupSignalsHeld held;
    const int error = make(candidate.c_str());
    if (error == 0) {
      temporary_name_ = std::move(candidate);
      cleanup_slot_ = register_signal_cleanup(directory_fd_, temporary_name_);
      return 0;
    }
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

int ReplacementFile::Impl::link_anonymous() {
  const std::string source = proc_path_of(fd_);
  return claim_temporary_name([&](const char* candidate) {
    return ::linkat(AT_FDCWD, source.c_str(), directory_fd_, candidate, AT_SYMLINK_FOLLOW) == 0
               ? 0
               : errno;
  });
}

int ReplacementFile::Impl::rename_into_place() {
  if (::renameat(directory_fd_, temporary_name_.c_str(), directory_fd_, name_.c_str()) != 0) {
    return errno;
  }
  temporary_name_.clear();
  unregister_signal_cleanup(std::exchange(cleanup_slot_, -1));
  return 0;
}

void ReplacementFile::Impl::commit() {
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

void ReplacementFile::Impl::fail_commit(int error) {
  discard();
  fail(error);
}

void ReplacementFile::Impl::discard() noexcept {
  pending_ = false;
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_name_.empty()) {
    ::unlinkat(directory_fd_, temporary_name_.c_str(), 0);
    temporary_name_.clear();
  }
  unregister_signal_cleanup(std::exchange(cleanup_slot_, -1));
  if (directory_fd_ >= 0) ::close(std::exchange(directory_fd_, -1));
}

ReplacementFile::ReplacementFile(std::filesystem::path target, ReplacementFileOptions options)
    : impl_(std::make_unique<Impl>(std::move(target), options)) {}

ReplacementFile::~ReplacementFile() = default;

NativeFile ReplacementFile::native_file() const { return impl_->fd(); }

ReplacementFile::Route ReplacementFile::route() const { return impl_->route(); }

void ReplacementFile::commit() { impl_->commit(); }

void ReplacementFile::discard() noexcept { impl_->discard(); }

}  // namespace harvolin
