#ifndef HARVOLIN_SAVING_REPLACEMENT_FILE_LINUX_H_
#define HARVOLIN_SAVING_REPLACEMENT_FILE_LINUX_H_

#include <filesystem>
#include <functional>

#include "saving/replacement_file.h"

// The switches of the save on Linux, for tests that take each of its routes
// where the filesystem would take the first.
namespace harvolin {

/// How a ReplacementFile may be made.
struct ReplacementFileOptions {
  /// False: never make an anonymous file, always a named one. For tests, to
  /// reach the named fallback on a filesystem that supports anonymous files.
  bool allow_anonymous = true;
  /// Called once the new file has its temporary name (made, or linked at the
  /// commit) and before the save goes on. For tests, to send a signal then.
  std::function<void()> once_named = nullptr;
  /// Called with the folder and the name of each leftover of an earlier save
  /// once it has been found abandoned, before it is removed. For tests, to
  /// put another file in its place then.
  std::function<void(int directory_fd, const char* name)> once_leftover_checked = nullptr;
};

/// A ReplacementFile made by the routes `options` allow.
class RoutedReplacementFile final : public ReplacementFile {
 public:
  RoutedReplacementFile(std::filesystem::path target, ReplacementFileOptions options);
};

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_REPLACEMENT_FILE_LINUX_H_
