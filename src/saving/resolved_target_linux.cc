#include "saving/resolved_target_linux.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "saving/process_status_linux.h"
#include "saving/signal_cleanup_posix.h"
#include "saving/system_replacement.h"
#include "saving/system_save_problem.h"

namespace harvolin {
namespace {

/// Throws the refusal with the system's reason for `error`.
[[noreturn]] void fail(int error) { throw refusal_of(static_cast<unsigned long>(error)); }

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

/// Whether `name` can name no file of a folder ("", "." or "..").
bool names_a_folder(const std::string& name) { return name.empty() || name == "." || name == ".."; }

/// What a file of `mode` is, for messages: "a FIFO (named pipe)", ...
std::string_view kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISDIR(mode)) return "a directory";
  return "a special file";
}

/// The inode flags (chattr) of the file `fd`; 0 where the system cannot
/// tell.
int inode_flags(int fd) {
  int flags = 0;
  return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : 0;
}

/// Whether the directory `fd` is append-only (chattr +a): it takes new
/// files, but none of its entries can be renamed, replaced or removed. False
/// where the system cannot tell.
bool is_append_only(int fd) { return (inode_flags(fd) & FS_APPEND_FL) != 0; }

/// Refuses a file whose flags keep it from being replaced: immutable
/// (chattr +i) or append-only (chattr +a). The flags are read through
/// `by_path` (a path of the file itself); a file that cannot be opened to
/// read them is left to the checks that follow.
void check_file_flags(const std::string& by_path) {
  const int fd = ::open(by_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  const int flags = inode_flags(fd);
  ::close(fd);
  if ((flags & FS_IMMUTABLE_FL) != 0) {
    throw SaveRefusal(SaveProblem::kImmutableFile,
                      "the file is marked immutable (chattr +i), so it can be neither changed "
                      "nor replaced; have the flag removed (chattr -i, as root) or save in "
                      "another folder");
  }
  if ((flags & FS_APPEND_FL) != 0) {
    throw SaveRefusal(SaveProblem::kAppendOnlyFile,
                      "the file is marked append-only (chattr +a), so it cannot be replaced; "
                      "have the flag removed (chattr -a, as root) or save in another folder");
  }
}

/// Closes `fd` unless it is -1, and sets it to -1.
void close_once(int& fd) noexcept {
  if (fd >= 0) ::close(std::exchange(fd, -1));
}

}  // namespace

std::string proc_path_of(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

ResolvedTarget::ResolvedTarget(std::filesystem::path target) : target_(std::move(target)) {
  try {
    // The system follows the links, so that its protections (of links in
    // sticky directories, among others) and limits apply as to any program.
    earlier_fd_ = ::open(target_.c_str(), O_PATH | O_CLOEXEC);
    if (earlier_fd_ < 0 && errno == ENOENT && is_link(target_)) {
      earlier_ = follow_dangling_link();
      return;
    }
    if (earlier_fd_ < 0) {
      if (errno != ENOENT) fail(errno);
      name_ = target_.filename().string();
      if (names_a_folder(name_)) fail(EISDIR);
      open_directory(directory_of(target_));
      return;
    }
    struct stat earlier {};
    if (::fstat(earlier_fd_, &earlier) != 0) fail(errno);
    if (S_ISDIR(earlier.st_mode)) fail(EISDIR);
    locate(earlier_fd_, earlier);
    earlier_ = earlier;
  } catch (...) {
    close();
    throw;
  }
}

ResolvedTarget::~ResolvedTarget() { close(); }

std::optional<struct stat> ResolvedTarget::follow_dangling_link() {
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
    close_once(earlier_fd_);
    return std::nullopt;
  }
  return made;  // a file that appeared meanwhile, checked as any earlier file
}

void ResolvedTarget::locate(int fd, const struct stat& status) {
  std::filesystem::path resolved = target_;
  if (is_link(target_)) {
    std::error_code error;
    resolved = std::filesystem::read_symlink(proc_path_of(fd), error);
    if (error) fail(error.value());
    linked_file_ = resolved;
  }
  name_ = resolved.filename().string();
  if (names_a_folder(name_)) fail(EISDIR);
  open_directory(directory_of(resolved));
  struct stat named {};
  if (::fstatat(directory_fd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(named, status)) {
    throw SaveRefusal(SaveProblem::kChangedMeanwhile,
                      "it was moved or replaced while it was being opened; try again");
  }
}

void ResolvedTarget::open_directory(const std::filesystem::path& directory) {
  directory_ = directory;
  directory_fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd_ < 0 && errno == EACCES) {
    // A directory that may be searched but not listed still takes files;
    // only its final fsync is then left out.
    directory_fd_ = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (directory_fd_ < 0 && errno == ENOENT) {
    throw SaveRefusal(SaveProblem::kFolderGone,
                      "its folder \"" + directory.string() + "\" does not exist");
  }
  if (directory_fd_ < 0) fail(errno);
}

void ResolvedTarget::check_folder_still_there() const {
  struct stat directory {};
  if (::fstat(directory_fd_, &directory) != 0 || directory.st_nlink != 0) return;
  throw SaveRefusal(SaveProblem::kFolderGone,
                    "its folder \"" + directory_.string() +
                        "\" was removed while the run went on");
}

void ResolvedTarget::check_earlier_file() const {
  if (!S_ISREG(earlier_->st_mode)) {
    std::string reason = "it is ";
    if (!linked_file_.empty()) {
      reason = "it links to \"";
      reason += linked_file_.string();
      reason += "\", ";
    }
    reason += kind_of(earlier_->st_mode);
    reason += ", which is not a regular file";
    throw SaveRefusal(SaveProblem::kNotRegularFile, reason);
  }
  check_file_flags(earlier_path());
  if (::faccessat(directory_fd_, name_.c_str(), W_OK, AT_EACCESS) != 0) {
    if (errno == EACCES) throw SaveRefusal(SaveProblem::kReadOnly, "the file is read-only");
    fail(errno);
  }
}

void ResolvedTarget::check_replaceable() const {
  struct stat directory {};
  if (::fstat(directory_fd_, &directory) != 0) fail(errno);
  const uid_t user = ::geteuid();
  if ((directory.st_mode & S_ISVTX) == 0 || earlier_->st_uid == user ||
      directory.st_uid == user || may_replace_others_files()) {
    return;
  }
  throw SaveRefusal(SaveProblem::kOthersFile,
                    std::generic_category().message(EPERM) +
                    ": the file belongs to another user, and its folder lets only a file's "
                    "owner replace it");
}

void ResolvedTarget::check_folder_lets_files_be_replaced() const {
  // A directory the user may not write leaves the in-place route, which
  // renames nothing, to decide.
  if (::faccessat(directory_fd_, ".", W_OK | X_OK, AT_EACCESS) != 0) return;
  if (!is_append_only(directory_fd_)) return;
  throw SaveRefusal(SaveProblem::kAppendOnlyFolder,
                    std::generic_category().message(EPERM) +
                    ": its folder is append-only (chattr +a), where no file can be replaced; "
                    "remove the flag (chattr -a) or save in another folder");
}

std::optional<struct stat> ResolvedTarget::reopen_earlier_file() {
  close_once(earlier_fd_);
  earlier_fd_ = ::openat(directory_fd_, name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (earlier_fd_ < 0) {
    if (errno == ENOENT) return std::nullopt;
    fail(errno);
  }
  struct stat earlier {};
  if (::fstat(earlier_fd_, &earlier) != 0) fail(errno);
  return earlier;
}

std::string ResolvedTarget::earlier_path() const {
  std::string by_descriptor = proc_path_of(earlier_fd_);
  if (::access(by_descriptor.c_str(), F_OK) == 0) return by_descriptor;
  return target_.string();  // no /proc: then no link was followed either
}

std::string ResolvedTarget::directory_path() const {
  std::string by_descriptor = proc_path_of(directory_fd_);
  if (::access(by_descriptor.c_str(), F_OK) == 0) return by_descriptor;
  return directory_.string();
}

void ResolvedTarget::close_earlier_file() noexcept { close_once(earlier_fd_); }

void ResolvedTarget::sync_and_close_directory() noexcept {
  // Makes the new name durable. The new content is in place whatever this
  // returns, so a failure here is no failure of the save.
  if (directory_fd_ >= 0) (void)::fsync(directory_fd_);
  close_once(directory_fd_);
}

void ResolvedTarget::close() noexcept {
  close_once(earlier_fd_);
  close_once(directory_fd_);
}

}  // namespace harvolin
