#include "saving/replacement_file.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iomanip>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "saving/carried_attributes_linux.h"
#include "saving/signal_cleanup_posix.h"
#include "saving/temporary_name_posix.h"

namespace harvolin {
namespace {

/// How many unique names are tried before giving up with EEXIST.
constexpr int kNameAttempts = 100;

/// The directory that holds `path`; "." for a bare file name.
std::filesystem::path directory_of(const std::filesystem::path& path) {
  std::filesystem::path directory = path.parent_path();
  return directory.empty() ? std::filesystem::path(".") : directory;
}

/// Whether `path` itself is a symbolic link (not following it).
bool is_link(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

/// Whether `a` and `b` are the status of one and the same file.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// What a file of `mode` is, for messages: "a FIFO (named pipe)", ...
std::string_view kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISDIR(mode)) return "a directory";
  return "a special file";
}

/// The number the line `field` ("CapEff:", "Umask:") of /proc/self/status
/// gives in `base` (16, 8); nothing where /proc cannot tell.
std::optional<unsigned long long> process_status_number(std::string_view field, int base) {
  std::ifstream status("/proc/self/status");
  std::string name;
  while (status >> name) {
    if (name != field) continue;
    unsigned long long number = 0;
    status >> std::setbase(base) >> number;
    if (!status) break;
    return number;
  }
  return std::nullopt;
}

/// Whether the program may replace other users' files in a sticky
/// directory: it has CAP_FOWNER (root has, unless its capabilities were
/// dropped). Where /proc cannot tell, root is taken to have it.
bool may_replace_others_files() {
  if (const auto effective = process_status_number("CapEff:", 16)) {
    return (*effective >> CAP_FOWNER) & 1U;
  }
  return ::geteuid() == 0;
}

/// The umask, read without changing it where /proc tells it (Linux 4.7 on).
/// Elsewhere it is set to 077 and back: a file another thread makes meanwhile
/// is then at most more private than it would have been.
mode_t current_umask() {
  if (const auto mask = process_status_number("Umask:", 8)) return static_cast<mode_t>(*mask & 0777);
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mask;
}

/// Whether the directory `fd` is append-only (chattr +a): it takes new
/// files, but none of its entries can be renamed, replaced or removed. False
/// where the system cannot tell.
bool is_append_only(int fd) {
  int flags = 0;
  return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
}

/// The permission bits the new file `current` may have in place of the
/// earlier file `earlier`. They are the earlier ones, with set-user-ID,
/// set-group-ID and sticky bits left out so that no one gains privileges by a
/// save, and narrowed where the new file could not keep the earlier owner or
/// group. `own_access` (R_OK, W_OK, X_OK): what the user who saves could do
/// with the earlier file.
///
/// The rule: each class of users of the new file gets no more than every
/// class of the earlier file its members may have belonged to. With the
/// owner kept and the group kept, the classes are the same. With another
/// group, its members may have been the earlier group's or others, and the
/// earlier group's members now count among others: the new group and others
/// get no more than the earlier group and others both had. With another
/// owner (the user who saves, the one user of that class), that owner gets
/// what `own_access` says, and the earlier owner now counts in the new group
/// or among others: these get no more than the earlier owner had. So no one
/// may use the new file who could not use the earlier one.
mode_t permissions_for(const struct stat& current, const struct stat& earlier, int own_access) {
  const mode_t mode = earlier.st_mode & 0777;
  mode_t owner = (mode >> 6) & 07;
  mode_t group = (mode >> 3) & 07;
  mode_t others = mode & 07;
  if (current.st_gid != earlier.st_gid) {
    group &= others;
    others = group;
  }
  if (current.st_uid != earlier.st_uid) {
    mode_t own = 0;
    if (own_access & R_OK) own |= 04;
    if (own_access & W_OK) own |= 02;
    if (own_access & X_OK) own |= 01;
    group &= owner;
    others &= owner;
    owner = own;
  }
  return (owner << 6) | (group << 3) | others;
}

/// Gives the file `fd` the owner and group of `earlier` where the user may
/// set them (EPERM is no failure: the file is then the user's own, as any
/// new file). Sets `owner_and_group_kept`. Returns 0 or the errno of the
/// failure.
int keep_owner_and_group(int fd, const struct stat& earlier, bool& owner_and_group_kept) {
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
  if (::fstat(fd, &current) != 0) return errno;
  owner_and_group_kept = current.st_uid == earlier.st_uid && current.st_gid == earlier.st_gid;
  return 0;
}

/// Gives the file `fd` the owner and group of `earlier` where the user may,
/// then the permission bits of permissions_for(). Sets
/// `owner_and_group_kept`. Returns 0 or the errno of the failure.
int take_over_owners_and_bits(int fd, const struct stat& earlier, int own_access,
                              bool& owner_and_group_kept) {
  if (const int error = keep_owner_and_group(fd, earlier, owner_and_group_kept); error != 0) {
    return error;
  }
  struct stat current {};
  if (::fstat(fd, &current) != 0) return errno;
  if (::fchmod(fd, permissions_for(current, earlier, own_access)) != 0) return errno;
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
  /// Throws the failure to save for `reason`.
  [[noreturn]] void fail(std::string_view reason) const;
  /// Has the system follow the target's links and opens what they finally
  /// name as earlier_fd_ (O_PATH), and its directory as directory_fd_; sets
  /// name_. Returns the earlier file's status, or nothing when there is no
  /// earlier file. Throws when the system refuses to follow a link (loops,
  /// protected links) and when what is there is no regular file.
  std::optional<struct stat> open_earlier_file();
  /// The part of open_earlier_file() for a link that names no file: the
  /// system follows it by making the file, which is removed again at once.
  std::optional<struct stat> follow_dangling_link();
  /// Finds the name and directory of the file `fd` the target led to:
  /// sets name_, directory_fd_ and (for a link) linked_file_, and checks that
  /// the name holds that file.
  void locate(int fd, const struct stat& status);
  /// Opens directory_fd_ on `directory`; sets directory_.
  void open_directory(const std::filesystem::path& directory);
  /// A path through which the system opens the earlier file itself.
  std::string earlier_path() const;
  /// A path through which the system opens the directory itself.
  std::string directory_path() const;
  /// Throws unless the earlier file `earlier` is a regular file the user may
  /// write.
  void check_earlier_file(const struct stat& earlier) const;
  /// Throws when the system would refuse to put a new file in place of the
  /// earlier one `earlier`: another user's file in a sticky directory.
  void check_replaceable(const struct stat& earlier) const;
  /// Throws when the directory is append-only while it takes new files: the
  /// file of the anonymous and named routes could then neither replace the
  /// target nor be removed again.
  void check_folder_lets_files_be_replaced() const;
  /// Gives the new file, before the run, the owner and group of the earlier
  /// file `earlier` where the user may set them; throws where the earlier
  /// file's access list could not be kept without giving anyone more access
  /// than before. Its permissions wait for the swap (see take_over_at_swap).
  void claim_owners(const struct stat& earlier);
  /// Gives the new file, just before the swap, what it takes over from the
  /// file the swap replaces, as that file is then. Returns "" or the reason
  /// it cannot.
  std::string take_over_at_swap();
  /// Gives the new file the owner, group, permissions, access list and user
  /// attributes of the earlier file `earlier`, open as earlier_fd_. Returns
  /// "" or the reason it cannot without giving anyone more access than
  /// before.
  std::string take_over(const struct stat& earlier);
  /// Gives the new file the access a file newly made in the directory gets.
  /// Returns "" or the reason it cannot.
  std::string take_over_as_new_file();
  /// Makes fd_ by the first route that works: anonymous (where `options`
  /// allow it), named, or in place (only over an earlier file, when the
  /// directory takes no new file). Sets route_; throws when none works.
  void open_route(ReplacementFileOptions options, const std::optional<struct stat>& earlier);
  /// Makes fd_ an anonymous file in the directory. Returns 0, or the errno
  /// of the failure (EOPNOTSUPP when the route is not available).
  int open_anonymous();
  /// Makes fd_ a new, uniquely named file in the directory. Returns 0 or the
  /// errno of the failure.
  int open_named();
  /// Makes fd_ the earlier file `earlier` itself, truncated. Never waits on
  /// what may have taken its place meanwhile. Returns 0 or the errno.
  int open_in_place(const struct stat& earlier);
  /// Marks fd_ as held by this save (see hold_temporary_file) until
  /// release_hold(), through a descriptor of its own that outlasts fd_.
  void hold();
  /// Lets go of the hold on the new file, once it has no temporary name.
  void release_hold() noexcept;
  /// Tries fresh temporary names in the directory until `make` (which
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
  /// Removes the temporary name (if any) and forgets it. Returns 0, or the
  /// errno of a removal the system refused.
  int remove_temporary_name() noexcept;
  /// Discards everything, then throws the failure of the commit for `error`.
  [[noreturn]] void fail_commit(int error);
  /// Discards everything, then throws the failure of the commit for
  /// `reason`, worded for the route, and naming the temporary file where it
  /// could not be removed.
  [[noreturn]] void fail_commit(std::string_view reason);

  std::filesystem::path target_;  ///< as given, for messages
  std::string name_;              ///< the resolved target's name in its directory
  std::filesystem::path linked_file_;  ///< where the target's links led; empty for no link
  std::filesystem::path directory_;    ///< the resolved target's directory, for messages
  int directory_fd_ = -1;         ///< the resolved target's directory
  int earlier_fd_ = -1;           ///< the earlier file (O_PATH), if there is one
  int fd_ = -1;                   ///< the new content
  int held_fd_ = -1;              ///< the new content's lock, held until it is renamed or removed
  Route route_ = Route::kAnonymous;
  std::string temporary_name_;    ///< a name of ours in the directory, if any
  int cleanup_slot_ = -1;         ///< where temporary_name_ is registered for signals
  bool pending_ = false;          ///< neither committed nor discarded
};

ReplacementFile::Impl::Impl(std::filesystem::path target, ReplacementFileOptions options)
    : target_(std::move(target)) {
  try {
    const std::optional<struct stat> earlier = open_earlier_file();
    if (earlier) check_earlier_file(*earlier);
    check_folder_lets_files_be_replaced();
    remove_leftover_temporaries(directory_fd_, name_);
    open_route(options, earlier);
    if (earlier && route_ != Route::kInPlace) {
      check_replaceable(*earlier);
      claim_owners(*earlier);
    }
    if (earlier_fd_ >= 0) ::close(std::exchange(earlier_fd_, -1));
    pending_ = true;
  } catch (...) {
    discard();
    throw;
  }
}

void ReplacementFile::Impl::fail(int error) const {
  fail(std::generic_category().message(error));
}

void ReplacementFile::Impl::fail(std::string_view reason) const {
  throw std::runtime_error(failure_message(target_, reason));
}

std::optional<struct stat> ReplacementFile::Impl::open_earlier_file() {
  // The system follows the links, so that its protections (of links in
  // sticky directories, among others) and limits apply as to any program.
  earlier_fd_ = ::open(target_.c_str(), O_PATH | O_CLOEXEC);
  if (earlier_fd_ < 0 && errno == ENOENT && is_link(target_)) return follow_dangling_link();
  if (earlier_fd_ < 0) {
    if (errno != ENOENT) fail(errno);
    name_ = target_.filename().string();
    if (name_.empty() || name_ == "." || name_ == "..") fail(EISDIR);
    open_directory(directory_of(target_));
    return std::nullopt;
  }
  struct stat earlier {};
  if (::fstat(earlier_fd_, &earlier) != 0) fail(errno);
  if (S_ISDIR(earlier.st_mode)) fail(EISDIR);
  locate(earlier_fd_, earlier);
  return earlier;
}

std::optional<struct stat> ReplacementFile::Impl::follow_dangling_link() {
  // O_CREAT is the one way to have the system follow a link to a missing
  // file. O_NONBLOCK: should a FIFO have taken the name meanwhile, this does
  // not wait for a reader. The file is made without O_EXCL, which refuses
  // links, so whether it is ours is told from what it is. No signal ends the
  // program before it is removed again.
  CleanupSignalsHeld held;
  earlier_fd_ =
      ::open(target_.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (earlier_fd_ < 0) fail(errno);
  struct stat made {};
  if (::fstat(earlier_fd_, &made) != 0) fail(errno);
  locate(earlier_fd_, made);
  if (S_ISREG(made.st_mode) && made.st_size == 0 && made.st_nlink == 1 &&
      made.st_uid == ::geteuid()) {
    ::unlinkat(directory_fd_, name_.c_str(), 0);
    ::close(std::exchange(earlier_fd_, -1));
    return std::nullopt;
  }
  return made;  // a file that appeared meanwhile, checked as any earlier file
}

void ReplacementFile::Impl::locate(int fd, const struct stat& status) {
  std::filesystem::path resolved = target_;
  if (is_link(target_)) {
    std::error_code error;
    resolved = std::filesystem::read_symlink(proc_path_of(fd), error);
    if (error) fail(error.value());
    linked_file_ = resolved;
  }
  name_ = resolved.filename().string();
  if (name_.empty() || name_ == "." || name_ == "..") fail(EISDIR);
  open_directory(directory_of(resolved));
  struct stat named {};
  if (::fstatat(directory_fd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(named, status)) {
    fail("it was moved or replaced while it was being opened; try again");
  }
}

void ReplacementFile::Impl::open_directory(const std::filesystem::path& directory) {
  directory_ = directory;
  directory_fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd_ < 0 && errno == EACCES) {
    // A directory that may be searched but not listed still takes files;
    // only its final fsync is then left out.
    directory_fd_ = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (directory_fd_ < 0) fail(errno);
}

std::string ReplacementFile::Impl::earlier_path() const {
  std::string by_descriptor = proc_path_of(earlier_fd_);
  if (::access(by_descriptor.c_str(), F_OK) == 0) return by_descriptor;
  return target_.string();  // no /proc: then no link was followed either
}

std::string ReplacementFile::Impl::directory_path() const {
  std::string by_descriptor = proc_path_of(directory_fd_);
  if (::access(by_descriptor.c_str(), F_OK) == 0) return by_descriptor;
  return directory_.string();
}

void ReplacementFile::Impl::check_earlier_file(const struct stat& earlier) const {
  if (!S_ISREG(earlier.st_mode)) {
    std::string reason = "it is ";
    if (!linked_file_.empty()) {
      reason = "it links to \"";
      reason += linked_file_.string();
      reason += "\", ";
    }
    reason += kind_of(earlier.st_mode);
    reason += ", which is not a regular file";
    fail(reason);
  }
  if (::faccessat(directory_fd_, name_.c_str(), W_OK, AT_EACCESS) != 0) {
    if (errno == EACCES) fail("the file is read-only");
    fail(errno);
  }
}

void ReplacementFile::Impl::check_replaceable(const struct stat& earlier) const {
  struct stat directory {};
  if (::fstat(directory_fd_, &directory) != 0) fail(errno);
  const uid_t user = ::geteuid();
  if ((directory.st_mode & S_ISVTX) == 0 || earlier.st_uid == user ||
      directory.st_uid == user || may_replace_others_files()) {
    return;
  }
  fail(std::generic_category().message(EPERM) +
       ": the file belongs to another user, and its folder lets only a file's owner "
       "replace it");
}

void ReplacementFile::Impl::check_folder_lets_files_be_replaced() const {
  // A directory the user may not write leaves the in-place route, which
  // renames nothing, to decide.
  if (::faccessat(directory_fd_, ".", W_OK | X_OK, AT_EACCESS) != 0) return;
  if (!is_append_only(directory_fd_)) return;
  fail(std::generic_category().message(EPERM) +
       ": its folder is append-only (chattr +a), where no file can be replaced; remove the "
       "flag (chattr -a) or save in another folder");
}

void ReplacementFile::Impl::claim_owners(const struct stat& earlier) {
  bool owner_and_group_kept = false;
  if (const int error = keep_owner_and_group(fd_, earlier, owner_and_group_kept); error != 0) {
    fail(error);
  }
  const std::string path = earlier_path();
  if (const int error = check_access_list(path.c_str(), owner_and_group_kept); error != 0) {
    fail("its access list cannot be kept: " + std::generic_category().message(error));
  }
}

std::string ReplacementFile::Impl::take_over_at_swap() {
  // The swap replaces whatever has the name now, so that is what the new
  // file takes over from: the earlier file with the access it has now, so
  // that permissions narrowed, access list entries or attributes removed
  // during the run stay so. Where the earlier file was replaced meanwhile,
  // its successor, if it is a regular file, is taken over from instead.
  // Where no regular file is there (it was removed, or the swap is to fail
  // over a directory), the new file gets what a new file gets; its owner and
  // group stay those claimed before the run.
  earlier_fd_ = ::openat(directory_fd_, name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (earlier_fd_ < 0) {
    return errno == ENOENT ? take_over_as_new_file() : std::generic_category().message(errno);
  }
  struct stat earlier {};
  std::string reason;
  if (::fstat(earlier_fd_, &earlier) != 0) {
    reason = std::generic_category().message(errno);
  } else if (S_ISREG(earlier.st_mode)) {
    reason = take_over(earlier);
  } else {
    reason = take_over_as_new_file();
  }
  ::close(std::exchange(earlier_fd_, -1));
  return reason;
}

std::string ReplacementFile::Impl::take_over(const struct stat& earlier) {
  const std::string path = earlier_path();
  int own_access = 0;
  for (const int access : {R_OK, W_OK, X_OK}) {
    if (::faccessat(AT_FDCWD, path.c_str(), access, AT_EACCESS) == 0) own_access |= access;
  }
  bool owner_and_group_kept = false;
  if (const int error = take_over_owners_and_bits(fd_, earlier, own_access, owner_and_group_kept);
      error != 0) {
    return std::generic_category().message(error);
  }
  if (const int error = carry_access_list(path.c_str(), fd_, owner_and_group_kept); error != 0) {
    return "its access list cannot be kept: " + std::generic_category().message(error);
  }
  if (const int error = carry_user_attributes(path.c_str(), fd_); error != 0) {
    return "its extended attributes cannot be kept: " + std::generic_category().message(error);
  }
  return {};
}

std::string ReplacementFile::Impl::take_over_as_new_file() {
  const std::string directory = directory_path();
  const mode_t mode = 0666 & ~current_umask();
  if (const int error = give_access_of_new_file(directory.c_str(), fd_, mode); error != 0) {
    return std::generic_category().message(error);
  }
  return {};
}

void ReplacementFile::Impl::open_route(ReplacementFileOptions options,
                                       const std::optional<struct stat>& earlier) {
  route_ = Route::kAnonymous;
  int error = options.allow_anonymous ? open_anonymous() : EOPNOTSUPP;
  if (error != 0) {
    // Kernels and filesystems without anonymous files refuse them in
    // several ways (EOPNOTSUPP, EISDIR, EINVAL); whatever the refusal, the
    // named route is tried, and its own reason is the one reported.
    route_ = Route::kNamed;
    error = open_named();
  }
  if ((error == EACCES || error == EPERM) && earlier) {
    // The directory takes no new file, but the target itself may be
    // written, so it is, as a plain write would. This gives up the safety
    // of the other routes: the earlier content is gone as soon as the run
    // starts (the file is truncated now), and a run that fails or is
    // interrupted leaves a partial file behind in place of the target.
    route_ = Route::kInPlace;
    error = open_in_place(*earlier);
  }
  if (error != 0) fail(error);
}

int ReplacementFile::Impl::open_anonymous() {
  // Private until it is complete: it gets its final access at the swap.
  fd_ = ::openat(directory_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd_ < 0) return errno;
  // The file can only be given a name through /proc; without it, this route
  // cannot be committed.
  struct stat by_fd {};
  struct stat by_link {};
  if (::fstat(fd_, &by_fd) != 0 || ::stat(proc_path_of(fd_).c_str(), &by_link) != 0 ||
      !same_file(by_fd, by_link)) {
    ::close(std::exchange(fd_, -1));
    return EOPNOTSUPP;
  }
  hold();  // before the file has a name anyone else could see
  return 0;
}

int ReplacementFile::Impl::open_named() {
  // Private until it is complete: it gets its final access at the swap.
  const int error = claim_temporary_name([this](const char* candidate) {
    fd_ = ::openat(directory_fd_, candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd_ < 0 ? errno : 0;
  });
  // Until it is held, the file is protected from other saves' cleanup by
  // being new.
  if (error == 0) hold();
  return error;
}

int ReplacementFile::Impl::open_in_place(const struct stat& earlier) {
  // Opened without waiting and without truncating, so that what has taken
  // the earlier file's place meanwhile (a FIFO, a device) is neither waited
  // on nor changed: it is refused.
  fd_ = ::openat(directory_fd_, name_.c_str(),
                 O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) return errno;
  struct stat opened {};
  if (::fstat(fd_, &opened) != 0) return errno;
  if (!S_ISREG(opened.st_mode) || !same_file(opened, earlier)) return EAGAIN;
  if (::fcntl(fd_, F_SETFL, 0) != 0 || ::ftruncate(fd_, 0) != 0) return errno;
  return 0;
}

void ReplacementFile::Impl::hold() {
  // Where the system has no locks the file is protected by its age alone.
  (void)hold_temporary_file(fd_);
  // The lock belongs to the open file, so this descriptor keeps it once fd_
  // is closed, until the name is gone.
  held_fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

void ReplacementFile::Impl::release_hold() noexcept {
  if (held_fd_ >= 0) ::close(std::exchange(held_fd_, -1));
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
  release_hold();
  return 0;
}

void ReplacementFile::Impl::commit() {
  if (!pending_) {
    throw std::logic_error("The replacement for \"" + target_.string() +
                           "\" has already been committed or discarded");
  }
  if (route_ != Route::kInPlace) {
    if (const std::string reason = take_over_at_swap(); !reason.empty()) fail_commit(reason);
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
  fail_commit(std::generic_category().message(error));
}

void ReplacementFile::Impl::fail_commit(std::string_view reason) {
  std::string message = failure_message(target_, reason, route_);
  const std::filesystem::path temporary_file = directory_ / temporary_name_;
  if (const int error = remove_temporary_name(); error != 0) {
    message += "; the unfinished file \"" + temporary_file.string() +
               "\" could not be removed (" + std::generic_category().message(error) +
               "): remove it yourself";
  }
  discard();
  throw std::runtime_error(message);
}

int ReplacementFile::Impl::remove_temporary_name() noexcept {
  if (temporary_name_.empty()) return 0;
  const int error =
      ::unlinkat(directory_fd_, temporary_name_.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
  temporary_name_.clear();
  unregister_signal_cleanup(std::exchange(cleanup_slot_, -1));
  return error;
}

void ReplacementFile::Impl::discard() noexcept {
  pending_ = false;
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (earlier_fd_ >= 0) ::close(std::exchange(earlier_fd_, -1));
  (void)remove_temporary_name();
  release_hold();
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
