#ifndef HARVOLIN_WORKBOOK_REPLACEMENT_FILE_H_
#define HARVOLIN_WORKBOOK_REPLACEMENT_FILE_H_

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace harvolin {

/// How a ReplacementFile may be made.
struct ReplacementFileOptions {
  /// False: never make an anonymous file, always a named one. For tests, to
  /// reach the named fallback on a filesystem that supports anonymous files.
  bool allow_anonymous = true;
};

/// New content for `target`, written by someone else through fd() and then
/// put in place of `target` in one step, as a careful editor saves: until
/// commit() succeeds `target` is left as it was, and a file that is not
/// committed leaves nothing behind (Route::kInPlace, the last resort, aside).
class ReplacementFile {
 public:
  /// How the new content reaches the target.
  enum class Route {
    kAnonymous,  ///< a file without a name beside the target, named at commit
    kNamed,      ///< a hidden file ".<target name>.XXXXXX" beside the target,
                 ///< removed also when SIGINT, SIGTERM or SIGHUP ends the program
    kInPlace,    ///< the target itself, truncated (its directory is read-only)
  };

  /// Makes the file beside the file `target` finally points to, following
  /// symbolic links. An existing target keeps its permission bits, and its
  /// owner and group where the user may set them; a new one gets 0666 less
  /// the umask. Throws std::runtime_error (see failure_message) when the
  /// target cannot be saved: it is read-only, a directory, its directory is
  /// missing, or the system refuses.
  explicit ReplacementFile(std::filesystem::path target,
                           ReplacementFileOptions options = {});
  /// Discards the file unless it has been committed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  /// Where to write the new content: a descriptor open for writing only,
  /// seekable, at offset 0. Owned by this object; -1 after commit or discard.
  int fd() const { return fd_; }

  /// How the new content reaches the target.
  Route route() const { return route_; }

  /// Flushes the content to the disk and puts it in place of the target in
  /// one step. On failure nothing is left behind, the target is left as it
  /// was (in place: as written), and std::runtime_error names the target and
  /// the system's reason.
  void commit();

  /// Drops the new content; the target is left as it was (except in place,
  /// where it keeps whatever has been written).
  void discard() noexcept;

  /// The message of every failure to save `target`:
  /// Cannot save "<target>": <reason>
  static std::string failure_message(const std::filesystem::path& target,
                                     std::string_view reason);

 private:
  /// Throws the failure to save with the system's reason for `error`.
  [[noreturn]] void fail(int error) const;
  /// Opens directory_fd_ on `directory`.
  void open_directory(const std::filesystem::path& directory);
  /// Makes fd_ an anonymous file in the directory. Returns 0, or the errno
  /// of the failure (EOPNOTSUPP when the route is not available).
  int open_anonymous();
  /// Makes fd_ a new, uniquely named file in the directory. Returns 0 or the
  /// errno of the failure.
  int open_named();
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

}  // namespace harvolin

#endif  // HARVOLIN_WORKBOOK_REPLACEMENT_FILE_H_
