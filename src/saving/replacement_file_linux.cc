#include "saving/replacement_file_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "saving/carried_attributes_linux.h"
#include "saving/carried_owners_linux.h"
#include "saving/process_status_linux.h"
#include "saving/resolved_target_linux.h"
#include "saving/signal_cleanup_posix.h"
#include "saving/system_replacement.h"
#include "saving/system_save_problem.h"
#include "saving/temporary_name.h"
#include "saving/temporary_name_posix.h"

// The new content goes into an anonymous file in the target's folder
// (O_TMPFILE), named through /proc only at commit, or where the folder makes
// none into a hidden named file that a signal ending the program removes; as
// a last resort, where the folder takes no new file, into the target itself.
// Commit gives the new file the owner, permissions, access list and user
// attributes of the file it replaces as that file is then, and renames it
// over the target.
namespace harvolin {
namespace {

using Route = ReplacementFile::Route;

/// The system's reason for `error`.
std::string reason_of(int error) { return std::generic_category().message(error); }

/// Throws the refusal with the system's reason for `error`.
[[noreturn]] void fail(int error) { throw refusal_of(static_cast<unsigned long>(error)); }

/// Throws the refusal for `error`, saying what it kept from happening.
[[noreturn]] void fail(std::string_view what, int error) {
  throw SaveRefusal(save_problem_of(static_cast<unsigned long>(error)),
                    std::string(what) + reason_of(error));
}

/// Closes `fd` unless it is -1, and sets it to -1.
void close_once(int& fd) noexcept {
  if (fd >= 0) ::close(std::exchange(fd, -1));
}

/// The descriptors and names of a replacement on Linux.
class LinuxReplacement final : public SystemReplacement {
 public:
  /// See ReplacementFile's constructor; throws SaveRefusal.
  LinuxReplacement(const std::filesystem::path& target, ReplacementFileOptions options);
  ~LinuxReplacement() override { (void)drop(); }
  LinuxReplacement(const LinuxReplacement&) = delete;
  LinuxReplacement& operator=(const LinuxReplacement&) = delete;

  NativeFile native_file() const override { return fd_; }
  Route route() const override { return route_; }
  void flush_and_swap() override;
  std::optional<LeftFile> drop() noexcept override;

 private:
  /// Gives the new file, before the run, the owner and group of the earlier
  /// file where the user may set them; throws where the earlier file's access
  /// list could not be kept without giving anyone more access than before.
  /// Its permissions wait for the swap (see take_over_at_swap).
  void claim_owners();
  /// Gives the new file, just before the swap, what it takes over from the
  /// file the swap replaces, as that file is then.
  void take_over_at_swap();
  /// Gives the new file the owner, group, permissions, access list and user
  /// attributes of the earlier file `earlier`, as reopened; throws where it
  /// cannot without giving anyone more access than before.
  void take_over(const struct stat& earlier);
  /// Gives the new file the access a file newly made in the folder gets.
  void take_over_as_new_file();
  /// Makes fd_ by the first route that works: anonymous (where `options`
  /// allow it), named, or in place (only over an earlier file, when the
  /// folder takes no new file). Sets route_; throws when none works.
  void open_route(ReplacementFileOptions options);
  /// Makes fd_ an anonymous file in the folder. Returns 0, or the errno of
  /// the failure (EOPNOTSUPP when the route is not available).
  int open_anonymous();
  /// Makes fd_ a new, uniquely named file in the folder. Returns 0 or the
  /// errno of the failure.
  int open_named();
  /// Makes fd_ the earlier file itself, truncated. Never waits on what may
  /// have taken its place meanwhile. Returns 0 or the errno.
  int open_in_place();
  /// Tries fresh temporary names in the folder until `make` (which creates a
  /// file of the candidate name, returning 0 or the errno) succeeds, then
  /// keeps the name as temporary_name_, registered for removal on a signal
  /// from before it is made. Returns 0, or the errno of the failure (EEXIST
  /// when every name tried was taken, EINTR when a signal ends the program).
  int claim_temporary_name(const std::function<int(const char* candidate)>& make);
  /// Marks fd_ as held by this save (see hold_temporary_file) until
  /// release_hold(), through a descriptor of its own that outlasts fd_.
  void hold();
  /// Lets go of the hold on the new file, once it has no temporary name.
  void release_hold() noexcept;
  /// Gives the anonymous file a unique temporary name in the folder.
  void link_anonymous();
  /// Puts the temporary name in place of the target.
  void rename_into_place();
  /// Removes the temporary name (if any) and forgets it. Returns 0, or the
  /// errno of a removal the system refused.
  int remove_temporary_name() noexcept;

  ResolvedTarget target_;
  int fd_ = -1;                  ///< the new content
  int held_fd_ = -1;             ///< the new content's lock, held until it is renamed or removed
  Route route_ = Route::kAnonymous;
  std::mt19937_64 names_ = temporary_name_generator();
  std::string temporary_name_;   ///< a name of ours in the folder, if any
  int cleanup_slot_ = -1;        ///< where temporary_name_ is registered for signals
  std::function<void()> once_named_;  ///< see ReplacementFileOptions
};

LinuxReplacement::LinuxReplacement(const std::filesystem::path& target,
                                   ReplacementFileOptions options)
    : target_(target), once_named_(options.once_named) {
  try {
    if (target_.earlier()) target_.check_earlier_file();
    target_.check_folder_lets_files_be_replaced();
    remove_leftover_temporaries(target_.directory_fd(), target_.name(), names_,
                                options.once_leftover_checked);
    open_route(options);
    if (target_.earlier() && route_ != Route::kInPlace) {
      target_.check_replaceable();
      claim_owners();
    }
    target_.close_earlier_file();
  } catch (...) {
    (void)drop();
    throw;
  }
}

void LinuxReplacement::claim_owners() {
  bool owner_and_group_kept = false;
  if (const int error = keep_owner_and_group(fd_, *target_.earlier(), owner_and_group_kept);
      error != 0) {
    fail(error);
  }
  const std::string path = target_.earlier_path();
  if (const int error = check_access_list(path.c_str(), owner_and_group_kept); error != 0) {
    fail("its access list cannot be kept: ", error);
  }
}

void LinuxReplacement::take_over_at_swap() {
  // The swap replaces whatever has the name now, so that is what the new
  // file takes over from: the earlier file with the access it has now, so
  // that permissions narrowed, access list entries or attributes removed
  // during the run stay so. Where the earlier file was replaced meanwhile,
  // its successor, if it is a regular file, is taken over from instead.
  // Where no regular file is there (it was removed, or the swap is to fail
  // over a directory), the new file gets what a new file gets; its owner and
  // group stay those claimed before the run.
  const std::optional<struct stat> earlier = target_.reopen_earlier_file();
  if (earlier && S_ISREG(earlier->st_mode)) {
    take_over(*earlier);
  } else {
    take_over_as_new_file();
  }
  target_.close_earlier_file();
}

void LinuxReplacement::take_over(const struct stat& earlier) {
  const std::string path = target_.earlier_path();
  int own_access = 0;
  for (const int access : {R_OK, W_OK, X_OK}) {
    if (::faccessat(AT_FDCWD, path.c_str(), access, AT_EACCESS) == 0) own_access |= access;
  }
  bool owner_and_group_kept = false;
  if (const int error = take_over_owners_and_bits(fd_, earlier, own_access, owner_and_group_kept);
      error != 0) {
    fail(error);
  }
  if (const int error = carry_access_list(path.c_str(), fd_, owner_and_group_kept); error != 0) {
    fail("its access list cannot be kept: ", error);
  }
  if (const int error = carry_user_attributes(path.c_str(), fd_); error != 0) {
    fail("its extended attributes cannot be kept: ", error);
  }
}

void LinuxReplacement::take_over_as_new_file() {
  const std::string directory = target_.directory_path();
  const mode_t mode = 0666 & ~current_umask();
  if (const int error = give_access_of_new_file(directory.c_str(), fd_, mode); error != 0) {
    fail(error);
  }
}

void LinuxReplacement::open_route(ReplacementFileOptions options) {
  route_ = Route::kAnonymous;
  int error = options.allow_anonymous ? open_anonymous() : EOPNOTSUPP;
  if (error != 0) {
    // Kernels and filesystems without anonymous files refuse them in
    // several ways (EOPNOTSUPP, EISDIR, EINVAL); whatever the refusal, the
    // named route is tried, and its own reason is the one reported.
    route_ = Route::kNamed;
    error = open_named();
  }
  if ((error == EACCES || error == EPERM) && target_.earlier()) {
    // The directory takes no new file, but the target itself may be
    // written, so it is, as a plain write would. This gives up the safety
    // of the other routes: the earlier content is gone as soon as the run
    // starts (the file is truncated now), and a run that fails or is
    // interrupted leaves a partial file behind in place of the target.
    route_ = Route::kInPlace;
    error = open_in_place();
  }
  if (error == ENOENT) target_.check_folder_still_there();
  if (error != 0) fail(error);
}

int LinuxReplacement::open_anonymous() {
  // Private until it is complete: it gets its final access at the swap.
  fd_ = ::openat(target_.directory_fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd_ < 0) return errno;
  // The file can only be given a name through /proc; without it, this route
  // cannot be committed.
  struct stat by_fd {};
  struct stat by_link {};
  if (::fstat(fd_, &by_fd) != 0 || ::stat(proc_path_of(fd_).c_str(), &by_link) != 0 ||
      !same_file(by_fd, by_link)) {
    close_once(fd_);
    return EOPNOTSUPP;
  }
  hold();  // before the file has a name anyone else could see
  return 0;
}

int LinuxReplacement::open_named() {
  // Private until it is complete: it gets its final access at the swap.
  const int error = claim_temporary_name([this](const char* candidate) {
    fd_ = ::openat(target_.directory_fd(), candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                   0600);
    return fd_ < 0 ? errno : 0;
  });
  // Until it is held, the file is protected from other saves' cleanup by
  // being new.
  if (error == 0) hold();
  return error;
}

int LinuxReplacement::open_in_place() {
  // Opened without waiting and without truncating, so that what has taken
  // the earlier file's place meanwhile (a FIFO, a device) is neither waited
  // on nor changed: it is refused.
  fd_ = ::openat(target_.directory_fd(), target_.name().c_str(),
                 O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) return errno;
  struct stat opened {};
  if (::fstat(fd_, &opened) != 0) return errno;
  if (!S_ISREG(opened.st_mode) || !same_file(opened, *target_.earlier())) return EAGAIN;
  if (::fcntl(fd_, F_SETFL, 0) != 0 || ::ftruncate(fd_, 0) != 0) return errno;
  return 0;
}

int LinuxReplacement::claim_temporary_name(
    const std::function<int(const char* candidate)>& make) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::string candidate = temporary_name_for(std::string_view(target_.name()), names_);
    // Registered before it is made: a signal that another thread takes
    // meanwhile waits for it to be made, and then removes it.
    CleanupSignalsHeld held;
    const int slot = reserve_signal_cleanup(target_.directory_fd(), candidate);
    if (slot == kProgramEnding) return EINTR;
    const int error = make(candidate.c_str());
    if (error == 0) {
      temporary_name_ = std::move(candidate);
      if (once_named_) once_named_();
      confirm_signal_cleanup(slot);
      cleanup_slot_ = slot;
      return 0;
    }
    unregister_signal_cleanup(slot);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

void LinuxReplacement::hold() {
  // Where the system has no locks the file is protected by its age alone.
  (void)hold_temporary_file(fd_);
  // The lock belongs to the open file, so this descriptor keeps it once fd_
  // is closed, until the name is gone.
  held_fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

void LinuxReplacement::release_hold() noexcept { close_once(held_fd_); }

void LinuxReplacement::link_anonymous() {
  const std::string source = proc_path_of(fd_);
  const int error = claim_temporary_name([&](const char* candidate) {
    return ::linkat(AT_FDCWD, source.c_str(), target_.directory_fd(), candidate,
                    AT_SYMLINK_FOLLOW) == 0
               ? 0
               : errno;
  });
  if (error == ENOENT) target_.check_folder_still_there();
  if (error != 0) fail(error);
}

void LinuxReplacement::rename_into_place() {
  const int directory = target_.directory_fd();
  if (::renameat(directory, temporary_name_.c_str(), directory, target_.name().c_str()) != 0) {
    const int error = errno;
    if (error == ENOENT) target_.check_folder_still_there();
    fail(error);
  }
  temporary_name_.clear();
  unregister_signal_cleanup(std::exchange(cleanup_slot_, -1));
  release_hold();
}

void LinuxReplacement::flush_and_swap() {
  if (route_ != Route::kInPlace) take_over_at_swap();
  if (::fsync(fd_) != 0) fail(errno);
  if (route_ == Route::kAnonymous) link_anonymous();
  if (::close(std::exchange(fd_, -1)) != 0) fail(errno);
  if (route_ != Route::kInPlace) rename_into_place();
  target_.sync_and_close_directory();
}

int LinuxReplacement::remove_temporary_name() noexcept {
  if (temporary_name_.empty()) return 0;
  const int error =
      ::unlinkat(target_.directory_fd(), temporary_name_.c_str(), 0) == 0 || errno == ENOENT
          ? 0
          : errno;
  temporary_name_.clear();
  unregister_signal_cleanup(std::exchange(cleanup_slot_, -1));
  return error;
}

std::optional<LeftFile> LinuxReplacement::drop() noexcept {
  const std::filesystem::path temporary_file = target_.directory() / temporary_name_;
  close_once(fd_);
  target_.close_earlier_file();
  const int error = remove_temporary_name();
  release_hold();
  unregister_signal_cleanup(std::exchange(cleanup_slot_, -1));
  target_.close();
  if (error == 0) return std::nullopt;
  return LeftFile{temporary_file.string(), reason_of(error)};
}

}  // namespace

RoutedReplacementFile::RoutedReplacementFile(std::filesystem::path target,
                                             ReplacementFileOptions options)
    : ReplacementFile(std::move(target), [options](const std::filesystem::path& given) {
        return std::make_unique<LinuxReplacement>(given, options);
      }) {}

std::unique_ptr<SystemReplacement> open_system_replacement(const std::filesystem::path& target) {
  return std::make_unique<LinuxReplacement>(target, ReplacementFileOptions{});
}

}  // namespace harvolin
