#include "workbook/replacement_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "support/scratch_directory.h"

namespace harvolin {
namespace {

using test::file_content;
using test::ScratchDirectory;
using test::write_file;

TEST(ReplacementFileTest, LiesBesideTheTargetAndStaysHiddenUntilCommitted) {
  ScratchDirectory scratch;
  std::filesystem::create_directory("out");
  ReplacementFile file("out/result.xlsx");
  EXPECT_EQ(file.path().parent_path(), std::filesystem::path("out"));
  EXPECT_EQ(file.path().filename().string().rfind(".result.xlsx.", 0), 0u);
  EXPECT_EQ(scratch.entries("out"), std::set<std::string>{file.path().filename().string()});
  EXPECT_EQ(std::filesystem::file_size(file.path()), 0u);
}

TEST(ReplacementFileTest, CommitReplacesTheTargetWhole) {
  ScratchDirectory scratch;
  write_file("output.xlsx", std::string(100000, 'x'));
  ReplacementFile file("./output.xlsx");
  write_file(file.path(), "new content");
  file.commit();
  EXPECT_EQ(file_content("output.xlsx"), "new content");
  EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});
}

TEST(ReplacementFileTest, CommittedFileHasTheUsualPermissions) {
  ScratchDirectory scratch;
  const mode_t previous_mask = ::umask(022);
  {
    ReplacementFile file("output.xlsx");
    file.commit();
  }
  ::umask(previous_mask);
  const auto permissions = std::filesystem::status("output.xlsx").permissions();
  EXPECT_EQ(permissions, std::filesystem::perms(0644));
}

TEST(ReplacementFileTest, UncommittedFileIsRemovedAndTargetKept) {
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");
  {
    ReplacementFile file("output.xlsx");
    write_file(file.path(), "never used");
  }
  EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), "earlier");
}

TEST(ReplacementFileTest, DiscardRemovesTheFileAndForbidsCommit) {
  ScratchDirectory scratch;
  ReplacementFile file("output.xlsx");
  file.discard();
  EXPECT_TRUE(scratch.entries().empty());
  EXPECT_THROW(file.commit(), std::logic_error);
}

TEST(ReplacementFileTest, CommitOverADirectoryFailsAndLeavesNothingBehind) {
  ScratchDirectory scratch;
  std::filesystem::create_directory("output.xlsx");
  write_file("output.xlsx/inside", "kept");
  ReplacementFile file("./output.xlsx");
  try {
    file.commit();
    FAIL() << "commit over a directory succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Cannot save \"./output.xlsx\": Is a directory");
  }
  EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx/inside"), "kept");
}

TEST(ReplacementFileTest, MissingDirectoryFailsWithTheSystemsReason) {
  ScratchDirectory scratch;
  try {
    ReplacementFile file("missing/output.xlsx");
    FAIL() << "a file was made in a missing directory";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "Cannot save \"missing/output.xlsx\": No such file or directory");
  }
  EXPECT_TRUE(scratch.entries().empty());
}

}  // namespace
}  // namespace harvolin
