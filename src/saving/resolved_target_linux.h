#ifndef HARVOLIN_SAVING_RESOLVED_TARGET_LINUX_H_
#define HARVOLIN_SAVING_RESOLVED_TARGET_LINUX_H_

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

// The file a save on Linux replaces, found as the system follows the target's
// links: the folder it is in (open), its name there and the earlier file, with
// the checks that refuse a target that cannot be replaced. Every failure
// throws SaveRefusal (saving/save_failure.h).
namespace harvolin {

/// The path under /proc through which the open file `fd` can be opened.
std::string proc_path_of(int fd);

/// Whether `a` and `b` are the status of one and the same file.
bool same_file(const struct stat& a, const struct stat& b);

/// Where the target's links finally lead, with its folder and earlier file.
class ResolvedTarget {
 public:
  /// Has the system follow the links of `target` and opens what they finally
  /// name (O_PATH) and its folder. Throws when the system refuses to follow a
  /// link (loops, protected links) or when what is there is a directory. A
  /// link that names no file is followed by making the file, which is
  /// removed again at once.
  explicit ResolvedTarget(std::filesystem::path target);
  ~ResolvedTarget();
  ResolvedTarget(const ResolvedTarget&) = delete;
  ResolvedTarget& operator=(const ResolvedTarget&) = delete;

  /// The earlier file's status when the target was resolved; nothing when
  /// there was none.
  const std::optional<struct stat>& earlier() const { return earlier_; }
  /// The resolved target's name in its folder.
  const std::string& name() const { return name_; }
  /// The resolved target's folder, open; -1 once closed.
  int directory_fd() const { return directory_fd_; }
  /// The resolved target's folder, for messages.
  const std::filesystem::path& directory() const { return directory_; }

  /// Throws unless the earlier file is a regular file the user may write
  /// and replace: not read-only, immutable or append-only.
  void check_earlier_file() const;
  /// Throws when the system would refuse to put a new file in place of the
  /// earlier one: another user's file in a sticky directory.
  void check_replaceable() const;
  /// Throws when the folder is append-only while it takes new files: a new
  /// file could then neither replace the target nor be removed again.
  void check_folder_lets_files_be_replaced() const;

  /// Throws when the folder has been removed since it was opened (a swap
  /// into it then fails with ENOENT).
  void check_folder_still_there() const;

  /// Opens what has the target's name now (O_PATH, no link followed) as the
  /// earlier file, for what the new file takes over at the swap; returns its
  /// status, or nothing when no file has the name. Throws on other failures.
  std::optional<struct stat> reopen_earlier_file();
  /// A path through which the system opens the earlier file itself.
  std::string earlier_path() const;
  /// A path through which the system opens the folder itself.
  std::string directory_path() const;
  /// Closes the earlier file.
  void close_earlier_file() noexcept;
  /// Makes the folder's entries durable, as far as the system lets, and
  /// closes it.
  void sync_and_close_directory() noexcept;
  /// Closes the earlier file and the folder.
  void close() noexcept;

 private:
  /// The part of the constructor for a link that names no file.
  std::optional<struct stat> follow_dangling_link();
  /// Finds the name and folder of the file `fd` the target led to: sets
  /// name_, directory_fd_ and (for a link) linked_file_, and checks that the
  /// name holds that file.
  void locate(int fd, const struct stat& status);
  /// Opens directory_fd_ on `directory`; sets directory_.
  void open_directory(const std::filesystem::path& directory);

  std::filesystem::path target_;       ///< as given
  std::string name_;                   ///< the resolved target's name in its folder
  std::filesystem::path linked_file_;  ///< where the target's links led; empty for no link
  std::filesystem::path directory_;    ///< the resolved target's folder, for messages
  int directory_fd_ = -1;              ///< the resolved target's folder
  int earlier_fd_ = -1;                ///< the earlier file (O_PATH), if open
  std::optional<struct stat> earlier_;
};

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_RESOLVED_TARGET_LINUX_H_
