#ifndef HARVOLIN_SAVING_SYSTEM_REPLACEMENT_H_
#define HARVOLIN_SAVING_SYSTEM_REPLACEMENT_H_

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "saving/native_file.h"
#include "saving/replacement_route.h"
#include "saving/save_failure.h"

// What each system supplies to ReplacementFile, which keeps the rest (the
// wording of failures, whether the file is still pending): the new file made
// beside the target, its flush and swap into place, and its drop.
namespace harvolin {

/// An unfinished file that a drop could not remove.
struct LeftFile {
  std::string path;    ///< UTF-8, for messages
  std::string reason;  ///< the system's
};

/// The system's own part of a save: the open files and names.
class SystemReplacement {
 public:
  virtual ~SystemReplacement() = default;

  /// Where to write the new content; -1 once dropped or swapped in.
  virtual NativeFile native_file() const = 0;
  /// How the new content reaches the target.
  virtual ReplacementRoute route() const = 0;
  /// Flushes the new content to the disk and puts it in place of the target
  /// in one step; throws SaveRefusal, leaving the new file for drop().
  virtual void flush_and_swap() = 0;
  /// Closes and removes the new file, if it is still there; says which
  /// unfinished file stays where the system refuses to remove it.
  virtual std::optional<LeftFile> drop() noexcept = 0;
};

/// Makes the new file for `target` the system's usual way (see
/// ReplacementFile's constructor); throws SaveRefusal. One per system.
std::unique_ptr<SystemReplacement> open_system_replacement(const std::filesystem::path& target);

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_SYSTEM_REPLACEMENT_H_
