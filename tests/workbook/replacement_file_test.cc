/*
 * Checks that ReplacementFile saves a file whole or leaves the earlier one as it was. Most tests
 * work in a scratch working directory: they make the file, write through its native handle, then
 * commit, discard or drop it, and compare directory entries, content and permissions. The
 * replacing routes, anonymous and named, share one parameterized suite, and the in-place route has
 * its own test. Cases that depend on permissions run in a forked child when the tests run as root,
 * and cases about signals use a child that reports and takes orders over a socket pair.
 */
#include "workbook/replacement_file.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/scratch_directory.h"

namespace harvolin {
namespace {

using Route = ReplacementFile::Route;
using test::file_content;
using test::ScratchDirectory;
using test::write_file;

/// The user and group the unprivileged children of these tests run as, when
/// the tests themselves run as root.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

/// Writes all of `content` to `fd`; false on failure.
bool write_all(int fd, std::string_view content) {
  // One write may take only part of the data, so each pass drops what was taken and offers the
  // rest.
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    // A result of zero counts as failure too, since retrying it could loop without end.
    if (written <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

/// Everything `fd` yields up to its end.
std::string read_all(int fd) {
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    // On a pipe the end comes only when every write end is closed. A read error also stops here,
    // and the caller gets what had arrived by then.
    if (count <= 0) return content;
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

/// The permission bits of the file at `path`.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("Cannot stat " + path.string());
  // The mask drops the file type but keeps the set-user-ID, set-group-ID and sticky bits beside
  // the usual nine.
  return status.st_mode & 07777;
}

/// Every entry under the working directory, hidden ones included, with its
/// kind, permission bits and content (a link: its target): what a failed save
/// must leave exactly as it was.
std::map<std::string, std::string> tree() {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    const std::filesystem::path& path = entry.path();
    std::string description;
    // Links are sorted out first because mode_of follows them and would throw on one that dangles
    // or loops, as in the LinksInALoop case.
    if (entry.is_symlink()) {
      description = "link to " + std::filesystem::read_symlink(path).string();
    } else {
      description = std::to_string(mode_of(path));
      description += entry.is_directory() ? " directory" : " file ";
      if (entry.is_regular_file()) description += file_content(path);
    }
    entries[path.string()] = description;
  }
  return entries;
}

/// Sets the umask while it lives.
class ScopedUmask {
 public:
  // umask returns the mask it replaces, so a single call both sets the new one and saves the old
  // one.
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  // A copy would restore the mask a second time, perhaps after someone else had changed it.
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

/// Sets an environment variable while it lives.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    // Copied into a string before setenv, which may invalidate the pointer getenv returned. No
    // value means the variable was unset, and the destructor then unsets it again.
    if (const char* previous = std::getenv(name)) previous_ = previous;
    ::setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; a string literal does.
  const char* name_;
  std::optional<std::string> previous_;
};

/// What `scenario` returns, or "exception: <what>" when it throws.
std::string outcome_of(const std::function<std::string()>& scenario) {
  try {
    return scenario();
  } catch (const std::exception& error) {
    return std::string("exception: ") + error.what();
  }
}

/// The outcome of `scenario` (see outcome_of) run by a user whom permissions
/// bind: here when the tests do not run as root, else in a forked child that
/// drops to kNobody and kNogroup.
std::string outcome_unprivileged(const std::function<std::string()>& scenario) {
  // Without root the permissions already bind this process, so no child is needed.
  if (::geteuid() != 0) return outcome_of(scenario);
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(channel[0]);
    // The groups go before the user, because once setuid has given up root the process may no
    // longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(2);
    }
    // The result travels as text through the pipe, since the child's memory is not the parent's.
    // The child leaves by _exit, which skips the exit handlers and destructors it inherited from
    // the test program.
    const bool reported = write_all(channel[1], outcome_of(scenario));
    ::_exit(reported ? 0 : 3);
  }
  ::close(channel[1]);
  // The parent has closed its own write end, or this read would never end. Reading comes before
  // waitpid because a child with more text than the pipe holds would block in write while the
  // parent waited for it.
  std::string outcome = read_all(channel[0]);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The number shown is the raw wait status: on Linux, exit code 2 from a failed drop of
  // privileges appears as 512, and 3 from a failed report as 768.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "the unprivileged child failed with status " + std::to_string(status);
  }
  return outcome;
}

/// A route that replaces the target in one step, as a test parameter.
struct ReplacingRouteCase {
  const char* name;
  bool allow_anonymous;
  Route route;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of its raw bytes.
void PrintTo(const ReplacingRouteCase& route, std::ostream* out) { *out << route.name; }

const ReplacingRouteCase kReplacingRoutes[] = {
    {"Anonymous", true, Route::kAnonymous},
    {"Named", false, Route::kNamed},
};

/// A fresh working directory for each route; tests of the anonymous route are
/// skipped where the filesystem makes no anonymous files.
class ReplacingRoute : public ::testing::TestWithParam<ReplacingRouteCase> {
 protected:
  void SetUp() override {
    // The probe is a temporary that is destroyed uncommitted at the end of the condition. It is
    // made in the scratch directory, so it asks the same filesystem the tests will use.
    if (GetParam().route == Route::kAnonymous &&
        ReplacementFile("probe", options()).route() != Route::kAnonymous) {
      GTEST_SKIP() << "this filesystem makes no anonymous files";
    }
  }

  ReplacementFileOptions options() const { return {.allow_anonymous = GetParam().allow_anonymous}; }

  // Constructed with the fixture, hence before SetUp and the test body, whose relative paths
  // depend on it.
  ScratchDirectory scratch_;
};

INSTANTIATE_TEST_SUITE_P(Routes, ReplacingRoute, ::testing::ValuesIn(kReplacingRoutes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ReplacingRoute, CommitReplacesTheTargetWholeAndLeavesNothingElse) {
  // Far longer than the new content, so any remainder of the earlier file would show in the
  // comparison after the commit.
  const std::string earlier(100000, 'x');
  write_file("output.xlsx", earlier);
  ReplacementFile file("./output.xlsx", options());
  EXPECT_EQ(file.route(), GetParam().route);
  ASSERT_TRUE(write_all(static_cast<int>(file.native_file()), "new content"));
  // Goes back to offset 0 after the sequential write, turning "new content" into "NEW content":
  // the handle must allow rewriting earlier bytes, not just appending.
  ASSERT_EQ(::pwrite(static_cast<int>(file.native_file()), "NEW", 3, 0), 3);
  // Taken before the commit, to tell the routes apart: an anonymous file has no directory entry,
  // while a named one shows as a second, hidden entry.
  const std::set<std::string> during_the_run = scratch_.entries();
  EXPECT_EQ(file_content("output.xlsx"), earlier);

  file.commit();
  EXPECT_EQ(file_content("output.xlsx"), "NEW content");
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(static_cast<int>(file.native_file()), -1);
  if (GetParam().route == Route::kAnonymous) {
    EXPECT_EQ(during_the_run, std::set<std::string>{"output.xlsx"});
  } else {
    ASSERT_EQ(during_the_run.size(), 2u);
    const std::string hidden = *during_the_run.begin();  // '.' sorts first
    EXPECT_EQ(hidden.rfind(".output.xlsx.", 0), 0u) << hidden;
    // The hidden name is ".output.xlsx." with 13 characters plus 6 that vary, 19 in all.
    EXPECT_EQ(hidden.size(), std::string(".output.xlsx.XXXXXX").size()) << hidden;
  }
}

TEST_P(ReplacingRoute, AFileNotCommittedLeavesTheTargetAsItWas) {
  write_file("output.xlsx", "earlier");
  {
    // Neither committed nor discarded, so the destructor at the end of this block has to clean up.
    ReplacementFile file("output.xlsx", options());
    ASSERT_TRUE(write_all(static_cast<int>(file.native_file()), "never used"));
  }
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), "earlier");

  ReplacementFile file("output.xlsx", options());
  ASSERT_TRUE(write_all(static_cast<int>(file.native_file()), "never used"));
  file.discard();
  EXPECT_EQ(static_cast<int>(file.native_file()), -1);
  // A discarded file cannot be committed any more; that counts as a misuse by the caller, hence
  // logic_error and not the runtime_error of a failed save.
  EXPECT_THROW(file.commit(), std::logic_error);
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), "earlier");
}

TEST_P(ReplacingRoute, ANewFileGetsTheUsualPermissionsAndAnEarlierOneKeepsItsOwn) {
  // Takes write from the group and everything from others, so the usual 0666 for a new file
  // becomes 0640.
  const ScopedUmask mask(027);
  {
    ReplacementFile file("new.xlsx", options());
    file.commit();
  }
  EXPECT_EQ(mode_of("new.xlsx"), 0640u);

  write_file("earlier.xlsx", "earlier");
  // A new file under mask 027 could not have the read bit for others, so 0604 after the commit
  // must have been carried over from the earlier file.
  ASSERT_EQ(::chmod("earlier.xlsx", 0604), 0);
  {
    ReplacementFile file("earlier.xlsx", options());
    file.commit();
  }
  EXPECT_EQ(mode_of("earlier.xlsx"), 0604u);
}

TEST_P(ReplacingRoute, TheReplacedFileKeepsItsOwnerAndGroup) {
  // Root may give a file to anyone, so it uses kNobody and kNogroup. Another user can only pass a
  // file to a group they belong to, so the owner stays and a second group is looked for.
  uid_t owner = ::geteuid();
  gid_t group = kNogroup;
  if (owner == 0) {
    owner = kNobody;
  } else {
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    groups.resize(static_cast<std::size_t>(count < 0 ? 0 : count));
    // A new file usually gets the effective group anyway, so keeping that one would prove nothing.
    std::erase(groups, ::getegid());
    if (groups.empty()) GTEST_SKIP() << "the user belongs to no second group";
    group = groups.front();
  }
  write_file("output.xlsx", "earlier");
  ASSERT_EQ(::chown("output.xlsx", owner, group), 0);
  ReplacementFile file("output.xlsx", options());
  ASSERT_TRUE(write_all(static_cast<int>(file.native_file()), "new"));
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
  // A relative link is resolved from the directory that holds it. The chain runs from output.xlsx
  // to links/second and from there to data/real.xlsx.
  std::filesystem::create_symlink("../data/real.xlsx", "links/second");
  std::filesystem::create_symlink("links/second", "output.xlsx");

  ReplacementFile file("output.xlsx", options());
  ASSERT_TRUE(write_all(static_cast<int>(file.native_file()), "new"));
  // The named route puts its hidden file beside the real file, not beside the link, because a
  // rename cannot cross filesystems. That makes two entries in data, against one for the anonymous
  // route.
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
  // Nothing exists at data/new.xlsx yet, so the commit must create it there and leave the link in
  // place.
  std::filesystem::create_symlink("data/new.xlsx", "output.xlsx");
  ReplacementFile file("output.xlsx", options());
  ASSERT_TRUE(write_all(static_cast<int>(file.native_file()), "new"));
  file.commit();
  EXPECT_EQ(std::filesystem::read_symlink("output.xlsx"), "data/new.xlsx");
  EXPECT_EQ(file_content("data/new.xlsx"), "new");
}

TEST_P(ReplacingRoute, CommitOverWhatBecameADirectoryFailsAndLeavesItAlone) {
  write_file("output.xlsx", "earlier");
  ReplacementFile file("./output.xlsx", options());
  ASSERT_TRUE(write_all(static_cast<int>(file.native_file()), "new"));
  // The target changes after the file was made, so the constructor's checks have passed and only
  // commit can notice the directory.
  std::filesystem::remove("output.xlsx");
  std::filesystem::create_directory("output.xlsx");
  write_file("output.xlsx/inside", "kept");
  try {
    file.commit();
    FAIL() << "commit over a directory succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Cannot save \"./output.xlsx\": Is a directory");
  }
  // The object is still alive here, so a failed commit must itself have removed the named route's
  // hidden file rather than leave that to the destructor.
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(scratch_.entries("output.xlsx"), std::set<std::string>{"inside"});
  EXPECT_EQ(file_content("output.xlsx/inside"), "kept");
}

TEST_P(ReplacingRoute, DoesNotDependOnTheTemporaryDirectory) {
  // Any step that went through the temporary directory would fail under this value.
  const ScopedEnvironment tmpdir("TMPDIR", "/nonexistent");
  write_file("output.xlsx", "earlier");
  ReplacementFile file("output.xlsx", options());
  ASSERT_TRUE(write_all(static_cast<int>(file.native_file()), "new"));
  file.commit();
  EXPECT_EQ(file_content("output.xlsx"), "new");
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
}

TEST_P(ReplacingRoute, SavesUnderTheLongestFileName) {
  // The suffix takes 5 characters, so the name fills NAME_MAX exactly, 255 on Linux. A hidden name
  // with the usual 8 extra characters would need 263, so the named route cannot simply add them to
  // the full name.
  const std::string name = std::string(NAME_MAX - 5, 'n') + ".xlsx";
  write_file(name, "earlier");
  ReplacementFile file(name, options());
  ASSERT_TRUE(write_all(static_cast<int>(file.native_file()), "new"));
  file.commit();
  EXPECT_EQ(file_content(name), "new");
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{name});
}

/// A target that cannot be saved, found out when the file is made.
struct UnsavableCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must capture nothing; they run with the
  // scratch directory as the working directory.
  void (*make)();  ///< sets up the working directory
  const char* target;
  const char* message;
};

void PrintTo(const UnsavableCase& target, std::ostream* out) { *out << target.name; }

const UnsavableCase kUnsavableCases[] = {
    {"TargetIsADirectory",
     [] {
       std::filesystem::create_directory("output.xlsx");
       write_file("output.xlsx/inside", "kept");
     },
     "./output.xlsx", "Cannot save \"./output.xlsx\": Is a directory"},
    {"LinkToADirectory",
     [] {
       // The target is judged by what the link leads to, so this fails with the same reason as a
       // plain directory.
       std::filesystem::create_directory("results");
       std::filesystem::create_symlink("results", "output.xlsx");
     },
     "output.xlsx", "Cannot save \"output.xlsx\": Is a directory"},
    {"DirectoryMissing", [] {}, "missing/output.xlsx",
     "Cannot save \"missing/output.xlsx\": No such file or directory"},
    {"DirectoryIsAFile", [] { write_file("plain", "kept"); }, "plain/output.xlsx",
     "Cannot save \"plain/output.xlsx\": Not a directory"},
    {"LinksInALoop",
     [] {
       // Each link names the other, so following them never reaches a file.
       std::filesystem::create_symlink("second.xlsx", "output.xlsx");
       std::filesystem::create_symlink("output.xlsx", "second.xlsx");
     },
     "output.xlsx", "Cannot save \"output.xlsx\": Too many levels of symbolic links"},
};

class Unsavable : public ::testing::TestWithParam<UnsavableCase> {};

INSTANTIATE_TEST_SUITE_P(Targets, Unsavable, ::testing::ValuesIn(kUnsavableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Unsavable, FailsAtOnceWithTheReasonAndTouchesNothing) {
  // Must come before make(), which creates its files by relative paths.
  ScratchDirectory scratch;
  GetParam().make();
  const auto before = tree();
  for (const bool allow_anonymous : {true, false}) {
    try {
      // The constructor itself has to throw, so that a run learns of a hopeless target before it
      // does its work.
      ReplacementFile file(GetParam().target, {.allow_anonymous = allow_anonymous});
      ADD_FAILURE() << "made a file for " << GetParam().target;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), GetParam().message);
    }
    // Compared after each route, hidden entries included, so a leftover is blamed on the route
    // that made it.
    EXPECT_EQ(tree(), before);
  }
}

TEST(ReplacementFileTest, ARunByAUserRefusesAReadOnlyTargetAndLeavesItAlone) {
  ScratchDirectory scratch;
  // Open to everyone, so the unprivileged child could create files here and the target's own mode
  // is the only ground for refusing.
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  write_file("output.xlsx", "earlier");
  // Replacing a file by rename needs write permission on its directory, not on the file, so the
  // refusal has to come from a check of the target itself.
  ASSERT_EQ(::chmod("output.xlsx", 0444), 0);
  const auto before = tree();

  const std::string outcome = outcome_unprivileged([] {
    ReplacementFile file("./output.xlsx");
    return std::string("made a file");
  });
  EXPECT_EQ(outcome, "exception: Cannot save \"./output.xlsx\": the file is read-only");
  EXPECT_EQ(tree(), before);

  if (::geteuid() == 0) {  // root may write it, as a direct write could
    ReplacementFile file("./output.xlsx");
    ASSERT_TRUE(write_all(static_cast<int>(file.native_file()), "new"));
    file.commit();
    EXPECT_EQ(file_content("output.xlsx"), "new");
    EXPECT_EQ(mode_of("output.xlsx"), 0444u);
  }
}

TEST(ReplacementFileTest, InADirectoryThatTakesNoFileTheTargetIsWrittenInPlace) {
  ScratchDirectory scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  std::filesystem::create_directory("locked");
  // Longer than "new", so writing in place must also cut the file to its new length.
  write_file("locked/output.xlsx", "earlier content, longer than the new one");
  ASSERT_EQ(::chmod("locked/output.xlsx", 0666), 0);
  // The file stays writable while its directory accepts no new entry, which rules out both
  // replacing routes for an unprivileged user.
  ASSERT_EQ(::chmod("locked", 0555), 0);
  struct stat earlier {};
  ASSERT_EQ(::stat("locked/output.xlsx", &earlier), 0);

  const std::string saved = outcome_unprivileged([] {
    ReplacementFile file("locked/output.xlsx");
    if (file.route() != Route::kInPlace) return std::string("not written in place");
    if (!write_all(static_cast<int>(file.native_file()), "new")) return std::string("not written");
    file.commit();
    return std::string("saved");
  });
  // With no file to write in place and no right to create one, this target leaves no route at all.
  const std::string refused = outcome_unprivileged([] {
    ReplacementFile file("locked/other.xlsx");
    return std::string("made a file");
  });
  const std::set<std::string> entries = scratch.entries("locked");
  // Given back before the checks, since a user other than root needs write permission on the
  // directory to remove its entries.
  ASSERT_EQ(::chmod("locked", 0755), 0);

  EXPECT_EQ(saved, "saved");
  EXPECT_EQ(file_content("locked/output.xlsx"), "new");
  struct stat replaced {};
  ASSERT_EQ(::stat("locked/output.xlsx", &replaced), 0);
  // The same inode shows that the existing file was rewritten and not replaced by another.
  EXPECT_EQ(replaced.st_ino, earlier.st_ino);
  EXPECT_EQ(refused, "exception: Cannot save \"locked/other.xlsx\": Permission denied");
  EXPECT_EQ(entries, std::set<std::string>{"output.xlsx"});
}

TEST(ReplacementFileTest, ACommitTheDirectoryRefusesLeavesTheTargetByteForByte) {
  ScratchDirectory scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  const std::string outcome = outcome_unprivileged([] {
    // Created inside the scenario so that it belongs to the user running it, who may then change
    // its mode.
    std::filesystem::create_directory("sub");
    write_file("sub/output.xlsx", "earlier");
    ReplacementFile file("sub/output.xlsx");
    // Returned as text because a skip declared in a forked child would not reach the parent's
    // test; the parent turns it into one below.
    if (file.route() != Route::kAnonymous) return std::string("no anonymous file");
    write_all(static_cast<int>(file.native_file()), "new");
    ::chmod("sub", 0555);  // taken back below, whatever commit() does
    // An anonymous file gets its name only at the commit, so a directory closed after the write
    // makes that step fail. The inner outcome_of turns the exception into text, so the code after
    // it still runs.
    const std::string result = outcome_of([&] {
      file.commit();
      return std::string("saved");
    });
    ::chmod("sub", 0755);
    return result;
  });
  if (outcome == "no anonymous file") GTEST_SKIP() << "this filesystem makes no anonymous files";
  EXPECT_EQ(outcome, "exception: Cannot save \"sub/output.xlsx\": Permission denied");
  EXPECT_EQ(scratch.entries("sub"), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("sub/output.xlsx"), "earlier");
}

/// The content the writer child writes.
constexpr std::string_view kChildContent = "content of a run";

/// A child process that makes a ReplacementFile for "output.xlsx" in the
/// working directory, writes kChildContent to it and waits for an order.
/// Killed and reaped at the end if it still runs.
class WriterChild {
 public:
  /// `ignored_signal`: a signal the child ignores from the start (0: none).
  explicit WriterChild(ReplacementFileOptions options, int ignored_signal = 0) {
    // One pair serves both directions: the child sends its route as a byte and the test sends its
    // order. Closing or shutting down one side reads as the end of input on the other.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      throw std::runtime_error("no socket pair");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ends[0]);
      // Never returns, so the child cannot go on into the parent's part of the constructor.
      run(options, ignored_signal, ends[1]);
    }
    ::close(ends[1]);
    channel_ = ends[0];
    if (pid_ < 0) throw std::runtime_error("no fork");
  }
  ~WriterChild() {
    // wait() sets pid_ to -1, so a child already reaped is not signalled again. The test matters,
    // because kill with -1 would reach every process this user may signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(channel_);
  }
  WriterChild(const WriterChild&) = delete;
  WriterChild& operator=(const WriterChild&) = delete;

  pid_t pid() const { return pid_; }

  /// The route of the child's file once it has written the content; nullopt
  /// when the child could not make or write the file.
  std::optional<Route> route_once_written() {
    // Blocks until the child has written its content or failed. Both an 'x' and a channel closed
    // without a byte count as failure.
    char route = 'x';
    if (::read(channel_, &route, 1) != 1 || route == 'x') return std::nullopt;
    return static_cast<Route>(route - '0');
  }

  /// Tells the child to commit and end (no SIGPIPE here if it is gone).
  void order_commit() { ::send(channel_, "c", 1, MSG_NOSIGNAL); }

  /// Tells the child to end without committing (unless a signal ended it
  /// first: one sent before is handled before the child sees this).
  void order_end() { ::shutdown(channel_, SHUT_WR); }

  /// Waits for the child to end; its wait status.
  int wait() {
    int status = 0;
    ::waitpid(std::exchange(pid_, -1), &status, 0);
    return status;
  }

 private:
  // The child's whole life: exit code 0 means committed, 3 ended without an order to commit, and 4
  // an exception while making, writing or committing the file.
  [[noreturn]] static void run(ReplacementFileOptions options, int ignored_signal, int channel) {
    // Set before the file is made, so that ReplacementFile already finds the signal ignored.
    if (ignored_signal != 0) ::signal(ignored_signal, SIG_IGN);
    try {
      ReplacementFile file("output.xlsx", options);
      if (!write_all(static_cast<int>(file.native_file()), kChildContent)) throw std::runtime_error("not written");
      // The route's number travels as one digit, which route_once_written turns back by
      // subtracting '0'.
      const char route = static_cast<char>('0' + static_cast<int>(file.route()));
      write_all(channel, std::string_view(&route, 1));
      char order = 0;
      // After order_end the read returns 0 instead of a byte, and the child ends without
      // committing.
      if (::read(channel, &order, 1) == 1 && order == 'c') {
        file.commit();
        ::_exit(0);
      }
      ::_exit(3);
    } catch (...) {
      write_all(channel, "x");
      ::_exit(4);
    }
  }

  pid_t pid_ = -1;
  int channel_ = -1;  ///< the test's end of a socket pair with the child
};

/// A route and the signal that ends the program while it writes.
struct SignalCase {
  const char* name;
  bool allow_anonymous;
  int signal_number;
};

void PrintTo(const SignalCase& signal, std::ostream* out) { *out << signal.name; }

// SIGKILL cannot be caught, so it is paired only with the anonymous route, whose file vanishes
// with the process; a named file would stay behind.
const SignalCase kSignalCases[] = {
    {"AnonymousSIGKILL", true, SIGKILL}, {"AnonymousSIGTERM", true, SIGTERM},
    {"NamedSIGINT", false, SIGINT},      {"NamedSIGTERM", false, SIGTERM},
    {"NamedSIGHUP", false, SIGHUP},
};

class EndedBySignal : public ::testing::TestWithParam<SignalCase> {};

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal, ::testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(EndedBySignal, LeavesOnlyTheEarlierFile) {
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");
  WriterChild child({.allow_anonymous = GetParam().allow_anonymous});
  // Waiting for the route ensures that the signal arrives when the content is written but not yet
  // committed.
  const std::optional<Route> route = child.route_once_written();
  ASSERT_TRUE(route.has_value()) << "the child made no file";
  if (GetParam().allow_anonymous && route != Route::kAnonymous) {
    GTEST_SKIP() << "this filesystem makes no anonymous files";
  }
  const std::size_t visible = route == Route::kNamed ? 2 : 1;
  EXPECT_EQ(scratch.entries().size(), visible);

  // Sent before order_end, so the child cannot leave normally with code 3 first.
  ASSERT_EQ(::kill(child.pid(), GetParam().signal_number), 0);
  child.order_end();
  const int status = child.wait();
  // The child must die of the signal itself, so that its parent sees the true cause. Cleaning up
  // and then calling exit would fail this check.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signal_number)
      << "wait status " << status;
  EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), "earlier");
}

TEST(ReplacementFileTest, ASignalTheProgramIgnoresStaysIgnored) {
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");
  WriterChild child({.allow_anonymous = false}, SIGHUP);
  // The named route is the one that has to act on signals to remove its hidden file, so it is the
  // one that could wrongly override an ignored signal.
  ASSERT_EQ(child.route_once_written(), Route::kNamed);
  ASSERT_EQ(::kill(child.pid(), SIGHUP), 0);
  // The child survives the signal only if SIGHUP is still ignored; it then receives this order,
  // commits and exits with 0.
  child.order_commit();
  const int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  EXPECT_EQ(file_content("output.xlsx"), kChildContent);
  EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});
}

}  // namespace
}  // namespace harvolin
