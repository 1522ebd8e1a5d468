#ifndef HARVOLIN_SAVING_REPLACEMENT_FILE_H_
#define HARVOLIN_SAVING_REPLACEMENT_FILE_H_

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "saving/native_file.h"
#include "saving/output_file.h"
#include "saving/replacement_route.h"

namespace harvolin {

/// The system's own part of a save (saving/system_replacement.h).
class SystemReplacement;

/// New content for `target`, written by someone else through write_at()
/// and then put in place of `target` in one step, as a careful editor saves:
/// until commit() succeeds `target` is left as it was, and a file that is not
/// committed leaves nothing behind (Route::kInPlace, the last resort, aside);
/// what a save ended by a crash left is removed by the next save of `target`.
class ReplacementFile : public OutputFile {
 public:
  /// How the new content reaches the target.
  using Route = ReplacementRoute;

  /// Makes the file beside the file `target` finally points to; the system
  /// follows the symbolic links, with its own protections and limits (a
  /// link to a missing file is followed too, and that file made at commit).
  /// An existing target keeps its permission bits, its access list and its
  /// "user." attributes, and its owner and group where the user may set
  /// them (if not, no one gets more access than before: bits are narrowed,
  /// or an access list refused); a new one gets what the system gives a new
  /// file (0666 less the umask, or the folder's default access list). On
  /// POSIX systems the new file is private (0600) until commit() gives it
  /// these as the target has them then. First removes the hidden files that
  /// earlier saves of the same file, ended by a crash, left beside it and
  /// that no save holds now. Never waits on what is there.
  /// Throws SaveFailure (see failure_message) when the target cannot
  /// be saved: it is no regular file (a FIFO, a socket, a device, a
  /// directory), read-only, another user's file in a sticky directory, in an
  /// append-only directory, its directory is missing, or the system refuses.
  explicit ReplacementFile(std::filesystem::path target);
  /// Discards the file unless it has been committed.
  ~ReplacementFile() override;

  /// The new file as the system names it, for the system's own calls on it:
  /// open for writing only, seekable, at offset 0. Owned by this object; -1
  /// (no file, on every system) after commit or discard. The content goes
  /// through write_at(), whose failures name the target.
  NativeFile native_file() const;

  /// How the new content reaches the target.
  Route route() const;

  /// Flushes the content to the disk and puts it in place of the target in
  /// one step. On POSIX systems the new file first takes over the access the
  /// target has at that moment, so that access changed during the run is
  /// kept (see the constructor). On failure nothing is left behind, the
  /// target is left as it was (in place: as written), and SaveFailure
  /// names the target and the system's reason (in place: and that the earlier
  /// file is now incomplete; where the system refuses to remove the
  /// unfinished file: that file).
  void commit();

  /// Drops the new content; the target is left as it was (except in place,
  /// where it keeps whatever has been written).
  void discard() noexcept;

  /// The message of every failure to save `target`:
  /// Cannot save "<target>": <reason>
  static std::string failure_message(const std::filesystem::path& target,
                                     std::string_view reason);

  /// The message of a failure to save `target` once its file has been made
  /// by `route`, while it is written or committed: failure_message() above,
  /// and for Route::kInPlace, which has overwritten the earlier file, the
  /// words that the earlier file is gone and what is there now incomplete.
  static std::string failure_message(const std::filesystem::path& target,
                                     std::string_view reason, Route route);

 protected:
  /// Opens the system's own part of the save of a target; throws SaveRefusal.
  using SystemOpener =
      std::function<std::unique_ptr<SystemReplacement>(const std::filesystem::path& target)>;

  /// The file for `target` whose system part `open` makes (see the public
  /// constructor), for a system's own ways of making it.
  ReplacementFile(std::filesystem::path target, const SystemOpener& open);

 private:
  /// Writes to the new file; throws std::logic_error once it is committed or
  /// discarded.
  void write_bytes_at(std::uint64_t offset, std::string_view bytes) override;
  /// The failure of the target for `reason`, worded for the route
  /// (failure_message()).
  SaveFailure failure_for(SaveProblem problem, std::string_view reason) const override;

  /// Drops the new file, then throws the failure of the commit for `reason`,
  /// worded for the route, and naming the unfinished file where it stays.
  [[noreturn]] void fail_commit(SaveProblem problem, std::string_view reason);

  std::filesystem::path target_;  ///< as given, for messages
  /// The system's own part: the open files and names, one kind per system.
  std::unique_ptr<SystemReplacement> system_;
  bool pending_ = false;  ///< neither committed nor discarded
};

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_REPLACEMENT_FILE_H_
