#ifndef HARVOLIN_SAVING_REPLACEMENT_FILE_LINUX_H_
#define HARVOLIN_SAVING_REPLACEMENT_FILE_LINUX_H_

#include <filesystem>

#include "saving/replacement_file.h"

// The switches of the save on Linux, for tests that take each of its routes
// where the filesystem would take the first.
namespace harvolin {

/// How a ReplacementFile may be made.
struct ReplacementFileOptions {
  /// False: never make an anonymous file, always a named one. For tests, to
  /// reach the named fallback on a filesystem that supports anonymous files.
  bool allow_anonymous = true;
};

/// A ReplacementFile made by the routes `options` allow.
class RoutedReplacementFile final : public ReplacementFile {
 public:
  RoutedReplacementFile(std::filesystem::path target, ReplacementFileOptions options);
};

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_REPLACEMENT_FILE_LINUX_H_
