#ifndef HARVOLIN_TESTS_SAVING_REPLACEMENT_FILE_TEST_SUPPORT_H_
#define HARVOLIN_TESTS_SAVING_REPLACEMENT_FILE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

#include "saving/native_file.h"
#include "saving/replacement_file.h"
#include "support/scenario_outcome.h"
#include "support/scratch_directory.h"

// What the tests of ReplacementFile on every system share: the fixtures whose
// cases each system's tests add to, and the system's own ways to write a file
// and to run as a user whom permissions bind (one implementation per system).
namespace harvolin::test {

/// Writes all of `content` to `file` where it stands; false on failure.
bool write_all(NativeFile file, std::string_view content);

/// Writes all of `content` to `file` from `offset` on, leaving where the file
/// stands as it was; false on failure.
bool write_at(NativeFile file, std::uint64_t offset, std::string_view content);

/// The outcome of `scenario` (see outcome_of) run by a user whom permissions
/// bind: as the tests run where they already are such a user, else (as root)
/// in a child process that is not.
std::string outcome_unprivileged(const std::function<std::string()>& scenario);

/// How the system words `reason` when a save meets it (Windows words its own
/// errors; one implementation per system).
std::string system_reason(std::errc reason);

/// How a save words a target whose folder `folder` does not exist (Linux
/// says so itself; Windows gives its own error; one implementation per
/// system).
std::string missing_folder_reason(std::string_view folder);

/// The message of a failure to save `target` for the system's `reason`.
inline std::string save_failure(std::string_view target, std::errc reason) {
  return "Cannot save \"" + std::string(target) + "\": " + system_reason(reason);
}

/// Every entry under the working directory, hidden ones included, with its
/// kind, permission bits and content (a link: its target): what a failed save
/// must leave exactly as it was.
inline std::map<std::string, std::string> tree() {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    const std::filesystem::path& path = entry.path();
    std::string description;
    if (entry.is_symlink()) {
      description = "link to " + std::filesystem::read_symlink(path).string();
    } else {
      description = std::to_string(static_cast<unsigned>(std::filesystem::status(path).permissions()));
      description += entry.is_directory() ? " directory" : " file ";
      if (entry.is_regular_file()) description += file_content(path);
    }
    entries[path.string()] = description;
  }
  return entries;
}

/// The file for `target` made by `route` where the system has that route
/// (on Linux through its switches, saving/replacement_file_linux.h), else
/// the system's one way.
std::unique_ptr<ReplacementFile> open_by_route(const std::filesystem::path& target,
                                               ReplacementFile::Route route);

/// A route that replaces the target in one step, as a test parameter.
struct ReplacingRouteCase {
  const char* name;
  ReplacementFile::Route route;
};

inline void PrintTo(const ReplacingRouteCase& route, std::ostream* out) { *out << route.name; }

/// A fresh working directory for each route; tests of the anonymous route are
/// skipped where the filesystem makes no anonymous files.
class ReplacingRoute : public ::testing::TestWithParam<ReplacingRouteCase> {
 protected:
  void SetUp() override {
    if (GetParam().route == ReplacementFile::Route::kAnonymous &&
        open("probe")->route() != ReplacementFile::Route::kAnonymous) {
      GTEST_SKIP() << "this filesystem makes no anonymous files";
    }
  }

  /// The file for `target` by this case's route.
  std::unique_ptr<ReplacementFile> open(const std::filesystem::path& target) const {
    return open_by_route(target, GetParam().route);
  }

  ScratchDirectory scratch_;
};

/// A target that cannot be saved, found out when the file is made.
struct UnsavableCase {
  const char* name;
  void (*make)();  ///< sets up the working directory
  const char* target;
  std::errc reason;
  const char* missing_folder = nullptr;  ///< the folder that is not there, if that is the reason
};

inline void PrintTo(const UnsavableCase& target, std::ostream* out) { *out << target.name; }

/// Targets that cannot be saved, each in a fresh working directory.
class Unsavable : public ::testing::TestWithParam<UnsavableCase> {
 protected:
  ScratchDirectory scratch_;
};

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_SAVING_REPLACEMENT_FILE_TEST_SUPPORT_H_
