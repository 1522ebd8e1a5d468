/*
 * Runs whole saves in a scratch directory and judges them by what that directory then holds: entry
 * names, contents, modes, owners and inode numbers. Most cases are parameterised by route and
 * follow one path: prepare an earlier file, open the replacement with options_of, write through
 * write_at or the native descriptor, then commit or discard. Whatever concerns the temporary file
 * has to be looked at between the write and the commit, because afterwards only the target's name
 * remains. Targets are mostly relative names, so the cases need the scratch directory to be the
 * working directory.
 */
#include "saving/replacement_file.h"

#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "saving/replacement_file_linux.h"
#include "saving/replacement_file_linux_test_support.h"
#include "saving/replacement_file_test_support.h"
#include "saving/save_failure.h"
#include "support/scratch_directory.h"

// What ReplacementFile does on Linux on every route: failures of a write,
// the file shown during the run, permission bits, owner and group, links,
// the temporary directory, long names and hard links.
namespace harvolin::test {
namespace {

using Route = ReplacementFile::Route;

/// An offset no file reaches: the system refuses a write there (EINVAL).
constexpr std::uint64_t kOffsetBeyondEveryFile = std::uint64_t{1} << 63;

TEST_P(ReplacingRoute, AWriteTheSystemRefusesNamesTheTargetAndEndsTheFile) {
  write_file("output.xlsx", "earlier");
  RoutedReplacementFile file("./output.xlsx", options_of(GetParam()));
  // A good write comes first, so the refusal below hits a file that already holds content which
  // must not reach the target.
  file.write_at(0, "new");
  try {
    // 2^63 is one above the largest signed 64-bit file offset, so the refusal needs no full disk
    // or quota.
    file.write_at(kOffsetBeyondEveryFile, "x");
    ADD_FAILURE() << "a write beyond every file went by";
  } catch (const std::runtime_error& error) {
    // The message quotes the path as the caller gave it, with its leading "./".
    EXPECT_EQ(error.what(), save_failure("./output.xlsx", std::errc::invalid_argument));
  }
  EXPECT_TRUE(file.failed());
  // Offset 3 directly follows the three bytes of "new" and would be valid, so the logic_error
  // comes from the failed state and not from the offset.
  EXPECT_THROW(file.write_at(3, " more"), std::logic_error);
  // The file object is still alive at the checks below, so it is this call, not the destructor,
  // that must have removed a named temporary file.
  file.discard();
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), "earlier");
}

TEST_P(ReplacingRoute, AFolderRemovedDuringTheRunIsNamedFromTheRootAndSaidToBeGone) {
  std::filesystem::create_directory("sub");
  const std::filesystem::path folder = std::filesystem::current_path() / "sub";
  // The target is absolute because the expected message names both file and folder from the root.
  const std::string target = (folder / "output.xlsx").string();
  RoutedReplacementFile file(target, options_of(GetParam()));
  file.write_at(0, "new");
  std::filesystem::remove_all(folder);  // the named route's file goes with it
  try {
    file.commit();
    ADD_FAILURE() << "the save went by";
  } catch (const SaveFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), "Cannot save \"" + target + "\": its folder \"" +
                                               folder.string() +
                                               "\" was removed while the run went on");
    EXPECT_EQ(failure.parts().problem, SaveProblem::kFolderGone);
  }
  // Empty also means that the commit did not create "sub" again to find a place for the file.
  EXPECT_TRUE(scratch_.entries().empty());
}

TEST(ReplacementFileTest, AWriteRefusedInPlaceSaysTheEarlierFileIsNowIncomplete) {
  ScratchDirectory scratch;
  // The unprivileged user has to get through the scratch directory to reach "locked".
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  std::filesystem::create_directory("locked");
  write_file("locked/output.xlsx", "earlier");
  ASSERT_EQ(::chmod("locked/output.xlsx", 0666), 0);
  // Comes last, since a non-root owner could no longer create the file in a folder without write
  // permission. Mode 0555 on the folder with 0666 on the file leaves overwriting as the one way to
  // save.
  ASSERT_EQ(::chmod("locked", 0555), 0);
  // Root ignores permission bits and could still create a file in "locked", so the save has to run
  // as another user.
  const std::string outcome = outcome_unprivileged([] {
    ReplacementFile file("locked/output.xlsx");
    if (file.route() != Route::kInPlace) return std::string("not written in place");
    file.write_at(kOffsetBeyondEveryFile, "x");
    return std::string("written");
  });
  // Write permission returns before the checks so that the folder's content can be removed again,
  // also where the tests do not run as root.
  ASSERT_EQ(::chmod("locked", 0755), 0);
  EXPECT_EQ(outcome,
            "exception: " + save_failure("locked/output.xlsx", std::errc::invalid_argument) +
                "; the earlier \"locked/output.xlsx\" was already overwritten in place (its "
                "folder takes no new files) and is now incomplete");
}

TEST_P(ReplacingRoute, TakesItsRouteAndShowsOnlyItsOwnFileDuringTheRun) {
  write_file("output.xlsx", "earlier");
  RoutedReplacementFile file("./output.xlsx", options_of(GetParam()));
  EXPECT_EQ(file.route(), GetParam().route);
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  // Only collected here and compared after the commit, as the expected set depends on the route.
  const std::set<std::string> during_the_run = scratch_.entries();
  file.commit();
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
  if (GetParam().route == Route::kAnonymous) {
    EXPECT_EQ(during_the_run, std::set<std::string>{"output.xlsx"});
  } else {
    ASSERT_EQ(during_the_run.size(), 2u);
    const std::string hidden = *during_the_run.begin();  // '.' sorts first
    EXPECT_TRUE(hidden.starts_with(".output.xlsx.")) << hidden;
    EXPECT_TRUE(hidden.ends_with(".harvolin-tmp")) << hidden;
    // The six X stand for the random part: 13 + 6 + 13 = 32 characters.
    EXPECT_EQ(hidden.size(), std::string(".output.xlsx.XXXXXX.harvolin-tmp").size()) << hidden;
  }
}

TEST_P(ReplacingRoute, ANewFileGetsTheUsualPermissionsAndAnEarlierOneKeepsItsOwn) {
  // A new file gets 0666 without the bits of 027, which is 0640. The earlier file's 0604 would
  // shrink to 0600 under this mask, so keeping it shows that the mask is not applied there.
  const ScopedUmask mask(027);
  {
    RoutedReplacementFile file("new.xlsx", options_of(GetParam()));
    file.commit();
  }
  EXPECT_EQ(mode_of("new.xlsx"), 0640u);

  write_file("earlier.xlsx", "earlier");
  ASSERT_EQ(::chmod("earlier.xlsx", 0604), 0);
  {
    RoutedReplacementFile file("earlier.xlsx", options_of(GetParam()));
    file.commit();
  }
  EXPECT_EQ(mode_of("earlier.xlsx"), 0604u);
}

TEST_P(ReplacingRoute, TheNewFileIsPrivateUntilTheSwapAndThenGetsItsFinalPermissions) {
  const ScopedUmask mask(002);
  write_file("earlier.xlsx", "earlier");
  ASSERT_EQ(::chmod("earlier.xlsx", 0646), 0);
  // Under umask 002 a new file ends as 0666 less 002, so 0664. The earlier 0646 has the very bit
  // the mask clears, so it survives only if the mode is set explicitly.
  const struct {
    const char* target;
    mode_t final_mode;
  } kTargets[] = {{"earlier.xlsx", 0646}, {"new.xlsx", 0664}};
  for (const auto& [target, final_mode] : kTargets) {
    SCOPED_TRACE(target);
    RoutedReplacementFile file(target, options_of(GetParam()));
    ASSERT_TRUE(write_all(file.native_file(), "new"));
    // Neither final mode may show yet: 0646 would already let others read a half-written file.
    EXPECT_EQ(mode_during_the_run(file, ".", target), 0600u);
    file.commit();
    EXPECT_EQ(mode_of(target), final_mode);
    EXPECT_EQ(file_content(target), "new");
  }
  EXPECT_EQ(scratch_.entries(), (std::set<std::string>{"earlier.xlsx", "new.xlsx"}));
}

TEST_P(ReplacingRoute, TheReplacedFileKeepsItsOwnerAndGroup) {
  uid_t owner = ::geteuid();
  gid_t group = kNogroup;
  // Root can give the file to any user. Others can only change the group, and only to one they
  // belong to, so the owner stays the same there.
  if (owner == 0) {
    owner = kNobody;
  } else {
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    groups.resize(static_cast<std::size_t>(count < 0 ? 0 : count));
    // A new file would usually get the effective group anyway, so using it would prove nothing
    // about keeping the group.
    std::erase(groups, ::getegid());
    if (groups.empty()) GTEST_SKIP() << "the user belongs to no second group";
    group = groups.front();
  }
  write_file("output.xlsx", "earlier");
  ASSERT_EQ(::chown("output.xlsx", owner, group), 0);
  RoutedReplacementFile file("output.xlsx", options_of(GetParam()));
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();

  struct stat status {};
  ASSERT_EQ(::stat("output.xlsx", &status), 0);
  EXPECT_EQ(status.st_uid, owner);
  EXPECT_EQ(status.st_gid, group);
  EXPECT_EQ(file_content("output.xlsx"), "new");
}

TEST_P(ReplacingRoute, ReplacesTheFileALinkChainNamesAndKeepsTheLinks) {
  std::filesystem::create_directory("data");
  std::filesystem::create_directory("links");
  write_file("data/real.xlsx", "earlier");
  ASSERT_EQ(::chmod("data/real.xlsx", 0640), 0);
  // A link's relative target counts from the link's own folder, so the chain runs output.xlsx,
  // links/second, data/real.xlsx.
  std::filesystem::create_symlink("../data/real.xlsx", "links/second");
  std::filesystem::create_symlink("links/second", "output.xlsx");

  RoutedReplacementFile file("output.xlsx", options_of(GetParam()));
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  // The named temporary file belongs in "data", because a rename can replace a file only within
  // one filesystem and a link may lead to another.
  const std::size_t beside_the_real_file = GetParam().route == Route::kNamed ? 2 : 1;
  EXPECT_EQ(scratch_.entries("data").size(), beside_the_real_file);
  EXPECT_EQ(scratch_.entries("links"), std::set<std::string>{"second"});
  EXPECT_EQ(scratch_.entries(), (std::set<std::string>{"data", "links", "output.xlsx"}));
  file.commit();

  EXPECT_EQ(std::filesystem::read_symlink("output.xlsx"), "links/second");
  EXPECT_EQ(std::filesystem::read_symlink("links/second"), "../data/real.xlsx");
  EXPECT_EQ(scratch_.entries("data"), std::set<std::string>{"real.xlsx"});
  EXPECT_EQ(file_content("data/real.xlsx"), "new");
  EXPECT_EQ(mode_of("data/real.xlsx"), 0640u);
}

TEST_P(ReplacingRoute, ADanglingLinkGetsTheFileItNames) {
  std::filesystem::create_directory("data");
  // "data" exists but new.xlsx does not, so the link must be followed to a name with no file
  // behind it yet.
  std::filesystem::create_symlink("data/new.xlsx", "output.xlsx");
  RoutedReplacementFile file("output.xlsx", options_of(GetParam()));
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();
  EXPECT_EQ(std::filesystem::read_symlink("output.xlsx"), "data/new.xlsx");
  EXPECT_EQ(file_content("data/new.xlsx"), "new");
}

TEST_P(ReplacingRoute, DoesNotDependOnTheTemporaryDirectory) {
  // Declared before the file, so the variable stays set through the file's whole life, its
  // destruction included.
  const ScopedEnvironment tmpdir("TMPDIR", "/nonexistent");
  write_file("output.xlsx", "earlier");
  RoutedReplacementFile file("output.xlsx", options_of(GetParam()));
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();
  EXPECT_EQ(file_content("output.xlsx"), "new");
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
}

TEST_P(ReplacingRoute, SavesUnderTheLongestFileName) {
  // The name is exactly NAME_MAX bytes, 255 on Linux. The usual temporary name adds 21 characters,
  // and 276 would be too long for a directory entry, so the named route cannot build it from the
  // whole name.
  const std::string name = std::string(NAME_MAX - 5, 'n') + ".xlsx";
  write_file(name, "earlier");
  RoutedReplacementFile file(name, options_of(GetParam()));
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();
  EXPECT_EQ(file_content(name), "new");
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{name});
}

TEST_P(ReplacingRoute, AnotherNameOfTheEarlierFileKeepsTheEarlierContent) {
  write_file("output.xlsx", "earlier");
  // A hard link shares the inode, so writing in place would change the content under both names.
  ASSERT_EQ(::link("output.xlsx", "copy of the results.xlsx"), 0);
  struct stat earlier {};
  ASSERT_EQ(::stat("output.xlsx", &earlier), 0);
  RoutedReplacementFile file("output.xlsx", options_of(GetParam()));
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();

  EXPECT_EQ(file_content("output.xlsx"), "new");
  EXPECT_EQ(file_content("copy of the results.xlsx"), "earlier");
  struct stat replaced {};
  ASSERT_EQ(::stat("output.xlsx", &replaced), 0);
  // The second link keeps the earlier inode in use, so its number cannot be handed to the new file
  // and the comparison is reliable.
  EXPECT_NE(replaced.st_ino, earlier.st_ino);
  EXPECT_EQ(replaced.st_nlink, 1u);
  EXPECT_EQ(scratch_.entries(), (std::set<std::string>{"copy of the results.xlsx", "output.xlsx"}));
}

}  // namespace
}  // namespace harvolin::test
