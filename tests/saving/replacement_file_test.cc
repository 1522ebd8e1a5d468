/*
 * Checks the contract ReplacementFile keeps on each system: the target holds its earlier content
 * until commit(), then has the new content whole, and an abandoned or failed save leaves no file
 * of its own. ReplacingRoute runs each check once per replacing route, opening the file, writing
 * through its native handle or the OutputFile interface, then committing or dropping it. Unsavable
 * covers targets refused at construction; its body here also runs the rows other test files add.
 * What differs between systems, such as wording and route choice, comes from the test support
 * functions.
 */
#include "saving/replacement_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include "saving/output_file.h"
#include "saving/replacement_file_test_support.h"
#include "support/scratch_directory.h"

// What ReplacementFile does on every system. The cases particular to POSIX
// systems are in replacement_file_posix_test.cc.
namespace harvolin::test {
namespace {

using Route = ReplacementFile::Route;

// The in-place route is left out because it writes into the target itself, so it cannot keep the
// earlier content until the commit. Where no anonymous file can be made, SetUp skips the first row
// and the second still runs.
const ReplacingRouteCase kReplacingRoutes[] = {
    {"Anonymous", Route::kAnonymous},
    {"Named", Route::kNamed},
};

INSTANTIATE_TEST_SUITE_P(Routes, ReplacingRoute, ::testing::ValuesIn(kReplacingRoutes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ReplacingRoute, CommitReplacesTheTargetWholeAndLeavesNothingElse) {
  // Far longer than the new 11 bytes, so any tail of the old content surviving the commit would
  // show.
  const std::string earlier(100000, 'x');
  write_file("output.xlsx", earlier);
  const std::unique_ptr<ReplacementFile> file = open("./output.xlsx");
  ASSERT_TRUE(write_all(file->native_file(), "new content"));
  // Overwrites the first three bytes of "new content", giving "NEW content", and so shows that the
  // handle can seek back before the commit.
  ASSERT_TRUE(write_at(file->native_file(), 0, "NEW"));
  EXPECT_EQ(file_content("output.xlsx"), earlier);

  file->commit();
  EXPECT_EQ(file_content("output.xlsx"), "NEW content");
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
  // commit() gives up the handle, and -1 marks that there is none.
  EXPECT_EQ(file->native_file(), -1);
}

TEST_P(ReplacingRoute, WhatIsWrittenAtItsOffsetsIsWhatCommitPutsInPlace) {
  const std::string earlier(100000, 'x');
  write_file("output.xlsx", earlier);
  const std::unique_ptr<ReplacementFile> file = open("./output.xlsx");
  OutputFile& output = *file;
  // Written back to front: "content" fills bytes 4 to 10, leaving a gap that "NEW " then fills at
  // 0 to 3.
  output.write_at(4, "content");
  output.write_at(0, "NEW ");
  EXPECT_EQ(file_content("output.xlsx"), earlier);

  file->commit();
  EXPECT_EQ(file_content("output.xlsx"), "NEW content");
  EXPECT_THROW(output.write_at(0, "late"), std::logic_error);
  EXPECT_FALSE(output.failed()) << "a write after the commit is misuse, not a failed save";
  EXPECT_EQ(file_content("output.xlsx"), "NEW content");
}

TEST_P(ReplacingRoute, AFileNotCommittedLeavesTheTargetAsItWas) {
  write_file("output.xlsx", "earlier");
  {
    // Two ways to abandon a save are checked: here the destructor does it at the end of the block,
    // and below discard() does it explicitly.
    const std::unique_ptr<ReplacementFile> file = open("output.xlsx");
    ASSERT_TRUE(write_all(file->native_file(), "never used"));
  }
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), "earlier");

  const std::unique_ptr<ReplacementFile> file = open("output.xlsx");
  ASSERT_TRUE(write_all(file->native_file(), "never used"));
  file->discard();
  EXPECT_EQ(file->native_file(), -1);
  // After discard() there is nothing left to put in place, so a commit is a caller's mistake and
  // throws logic_error, not a save failure.
  EXPECT_THROW(file->commit(), std::logic_error);
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), "earlier");
}

TEST_P(ReplacingRoute, CommitOverWhatBecameADirectoryFailsAndLeavesItAlone) {
  write_file("output.xlsx", "earlier");
  const std::unique_ptr<ReplacementFile> file = open("./output.xlsx");
  ASSERT_TRUE(write_all(file->native_file(), "new"));
  // The target was a regular file when the replacement was opened, so the check at construction
  // has passed and commit() itself has to notice the directory.
  std::filesystem::remove("output.xlsx");
  std::filesystem::create_directory("output.xlsx");
  write_file("output.xlsx/inside", "kept");
  try {
    file->commit();
    FAIL() << "commit over a directory succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), save_failure("./output.xlsx", std::errc::is_a_directory));
  }
  // The failed commit must also have removed its own working file, leaving only the directory now
  // under the target's name.
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(scratch_.entries("output.xlsx"), std::set<std::string>{"inside"});
  EXPECT_EQ(file_content("output.xlsx/inside"), "kept");
}

const UnsavableCase kUnsavableCases[] = {
    {"TargetIsADirectory",
     [] {
       std::filesystem::create_directory("output.xlsx");
       write_file("output.xlsx/inside", "kept");
     },
     "./output.xlsx", std::errc::is_a_directory},
    {"DirectoryMissing", [] {}, "missing/output.xlsx", std::errc::no_such_file_or_directory,
     "missing"},
    {"DirectoryIsAFile", [] { write_file("plain", "kept"); }, "plain/output.xlsx",
     std::errc::not_a_directory},
};

INSTANTIATE_TEST_SUITE_P(Targets, Unsavable, ::testing::ValuesIn(kUnsavableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Unsavable, FailsAtOnceWithTheReasonAndTouchesNothing) {
  GetParam().make();
  const auto before = tree();
  // Both routes share one directory, which works because a refused attempt must leave the tree
  // unchanged for the next.
  for (const Route route : {Route::kAnonymous, Route::kNamed}) {
    try {
      open_by_route(GetParam().target, route);
      ADD_FAILURE() << "made a file for " << GetParam().target;
    } catch (const std::runtime_error& error) {
      const char* folder = GetParam().missing_folder;
      // A missing folder has its own wording on some systems. On Linux the second row expects:
      // Cannot save "missing/output.xlsx": its folder "missing" does not exist.
      EXPECT_EQ(error.what(), folder == nullptr
                                  ? save_failure(GetParam().target, GetParam().reason)
                                  : "Cannot save \"" + std::string(GetParam().target) +
                                        "\": " + missing_folder_reason(folder));
    }
    EXPECT_EQ(tree(), before);
  }
}

TEST(ReplacementFileTest, ARunByAUserRefusesAReadOnlyTargetAndLeavesItAlone) {
  ScratchDirectory scratch;
  // The folder is open to everyone, so the target's own mode is the only thing that can cause the
  // refusal.
  std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
  write_file("output.xlsx", "earlier");
  std::filesystem::permissions("output.xlsx", std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::group_read |
                                                  std::filesystem::perms::others_read);
  const auto before = tree();

  const std::string outcome = outcome_unprivileged([] {
    ReplacementFile file("./output.xlsx");
    return std::string("made a file");
  });
  EXPECT_EQ(outcome, "exception: Cannot save \"./output.xlsx\": the file is read-only");
  EXPECT_EQ(tree(), before);
}

}  // namespace
}  // namespace harvolin::test
