/*
 * Builds an awkward target in a scratch working directory, attempts the save, then compares the
 * exact outcome text with the expected one and, where nothing may change, a snapshot of the
 * directory too. Special files run through the fixture SpecialFile; the link cases are extra rows
 * for Unsavable, whose test body stands in replacement_file_test.cc. Root passes over permission
 * bits, so saves that permissions must stop run as an unprivileged user, for whom the scratch
 * directory is first opened to everyone. Locks and inode flags go on only after the contents are
 * in place.
 */
#include "saving/replacement_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include "saving/replacement_file_linux.h"
#include "saving/replacement_file_linux_test_support.h"
#include "saving/replacement_file_test_support.h"
#include "saving/save_failure.h"
#include "support/child_outcome_posix.h"
#include "support/scratch_directory.h"

// The targets and folders ReplacementFile refuses on Linux, or writes in
// place: special files, unsavable links, read-only, append-only and
// immutable files and folders, and a commit or rename the folder refuses.
namespace harvolin::test {
namespace {

using Route = ReplacementFile::Route;

/// Makes a FIFO at `path`.
void make_fifo(const char* path) {
  if (::mkfifo(path, 0666) != 0) throw std::runtime_error("no FIFO");
}

/// Makes a socket at `path`, as a server that has ended leaves it.
void make_socket(const char* path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zeroed address and a copy limit one byte short of sun_path keep the name terminated. A
  // longer path would be cut, so pass short relative names.
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  // bind() creates the socket's directory entry, which close() does not remove. A failed socket()
  // gives -1, on which bind() fails as well, so the one check below covers both.
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  // The umask takes bits from the mode bind() gives the entry, so chmod() sets 0666 outright.
  if (!bound || ::chmod(path, 0666) != 0) throw std::runtime_error("no socket");
}

/// Makes the folder "locked", which takes no new file (see LockFolder).
void make_locked_folder() { std::filesystem::create_directory("locked"); }

/// A target where there is no regular file to replace.
struct SpecialFileCase {
  // Also becomes the test's name suffix, so it must be unique in the table and hold only letters,
  // digits or underscores.
  const char* name;
  // A plain function pointer: the lambdas in the table cannot capture anything.
  void (*make)();       ///< sets up the working directory
  const char* target;
  const char* reason;   ///< after 'Cannot save "<target>": ' ("{dir}": the
                        ///< working directory's real path)
  bool locked_folder;   ///< "locked" is made read-only, the save run by a user
                        ///< whom that binds: the in-place route's case
  bool needs_root;      ///< only root makes what the case needs
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would show the struct's
// raw bytes.
void PrintTo(const SpecialFileCase& special, std::ostream* out) { *out << special.name; }

constexpr char kFifo[] = "it is a FIFO (named pipe), which is not a regular file";
constexpr char kSocket[] = "it is a socket, which is not a regular file";

// Rows with locked_folder set fill "locked" while it is still writable; the test takes the write
// permission away after make() returns.
const SpecialFileCase kSpecialFiles[] = {
    {"FifoInAWritableFolder", [] { make_fifo("output.xlsx"); }, "./output.xlsx", kFifo, false, false},
    {"FifoInAReadOnlyFolder", [] { make_locked_folder(), make_fifo("locked/output.xlsx"); },
     "locked/output.xlsx", kFifo, true, false},
    {"SocketInAWritableFolder", [] { make_socket("output.xlsx"); }, "./output.xlsx", kSocket, false, false},
    {"SocketInAReadOnlyFolder", [] { make_locked_folder(), make_socket("locked/output.xlsx"); },
     "locked/output.xlsx", kSocket, true, false},
    {"LinkToAFifoInAReadOnlyFolder",
     [] {
       make_locked_folder();
       make_fifo("locked/pipe");
       // A relative link resolves from its own folder, so "pipe" means locked/pipe, which the
       // expected reason gives as a full path.
       std::filesystem::create_symlink("pipe", "locked/output.xlsx");
     },
     "locked/output.xlsx",
     "it links to \"{dir}/locked/pipe\", a FIFO (named pipe), which is not a regular file", true, false},
    {"LinkToDevNull", [] { std::filesystem::create_symlink("/dev/null", "output.xlsx"); },
     "output.xlsx", "it links to \"/dev/null\", a character device, which is not a regular file",
     false, false},
    {"LinkToADeviceMadeHere",
     [] {
       std::filesystem::create_directory("data");
       if (::mknod("data/zero", S_IFCHR | 0666, ::makedev(1, 5)) != 0) {
         throw std::runtime_error(std::string("no device: ") + std::strerror(errno));
       }
       std::filesystem::create_symlink("data/zero", "output.xlsx");
     },
     "output.xlsx", "it links to \"{dir}/data/zero\", a character device, which is not a regular file",
     false, true},
};

class SpecialFile : public ::testing::TestWithParam<SpecialFileCase> {
 protected:
  ScratchDirectory scratch_;
};

INSTANTIATE_TEST_SUITE_P(Targets, SpecialFile, ::testing::ValuesIn(kSpecialFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(SpecialFile, IsRefusedAtOnceWithoutWaitingAndLeftAlone) {
  const SpecialFileCase& special = GetParam();
  if (special.needs_root && ::geteuid() != 0) GTEST_SKIP() << "only root makes device nodes";
  ASSERT_EQ(::chmod(scratch_.path().c_str(), 0777), 0);
  special.make();
  if (special.locked_folder) {
    ASSERT_EQ(::chmod("locked", 0555), 0);
  }
  const auto before = tree();

  const std::string target = special.target;
  // Opening a FIFO can wait for its other end without limit, hence the child process and its 10
  // seconds. Should the constructor accept the target, the returned text carries the route's
  // number, which then shows in the failed comparison. Only the locked cases drop root, because
  // the mode 0555 would not bind it.
  const std::string outcome = outcome_in_child(
      [&] {
        ReplacementFile file(target);
        return std::string("made a file by the route ") +
               std::to_string(static_cast<int>(file.route()));
      },
      {.unprivileged = special.locked_folder, .seconds = 10});
  if (special.locked_folder) {
    ASSERT_EQ(::chmod("locked", 0755), 0);  // to read the tree as any user
  }

  std::string reason = special.reason;
  const std::string directory = std::filesystem::canonical(scratch_.path()).string();
  // Fills in the directory, which is known only at run time: with "/tmp/s", the text
  // "{dir}/data/zero" becomes "/tmp/s/data/zero". The 5 is the length of "{dir}", and only the
  // first occurrence is replaced.
  if (const std::size_t at = reason.find("{dir}"); at != std::string::npos) {
    reason.replace(at, 5, directory);
  }
  EXPECT_EQ(outcome, "exception: Cannot save \"" + target + "\": " + reason);
  if (special.locked_folder) {
    // tree() records permission bits and the earlier snapshot was taken with the folder at 0555,
    // so that mode must be back before the two are compared.
    ASSERT_EQ(::chmod("locked", 0555), 0);
  }
  EXPECT_EQ(tree(), before);
}

// These rows leave missing_folder null, so the shared test expects the message save_failure()
// builds from the reason given here.
const UnsavableCase kUnsavableLinks[] = {
    {"LinkToADirectory",
     [] {
       std::filesystem::create_directory("results");
       std::filesystem::create_symlink("results", "output.xlsx");
     },
     "output.xlsx", std::errc::is_a_directory},
    {"LinksInALoop",
     [] {
       // A symbolic link may be made before its target exists, which lets the two names point at
       // each other. Following either one never reaches a file, so resolving it ends in ELOOP.
       std::filesystem::create_symlink("second.xlsx", "output.xlsx");
       std::filesystem::create_symlink("output.xlsx", "second.xlsx");
     },
     "output.xlsx", std::errc::too_many_symbolic_link_levels},
};

INSTANTIATE_TEST_SUITE_P(Links, Unsavable, ::testing::ValuesIn(kUnsavableLinks),
                         [](const auto& info) { return std::string(info.param.name); });

// The missing write bits do not bind root, so this save must succeed, and the file must still have
// mode 0444 although its content is new.
TEST(ReplacementFileTest, RootReplacesAReadOnlyTargetAsADirectWriteCould) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may write a read-only file";
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");
  ASSERT_EQ(::chmod("output.xlsx", 0444), 0);
  ReplacementFile file("./output.xlsx");
  ASSERT_TRUE(write_all(file.native_file(), "new"));
  file.commit();
  EXPECT_EQ(file_content("output.xlsx"), "new");
  EXPECT_EQ(mode_of("output.xlsx"), 0444u);
}

// The folder's mode 0555 keeps the unprivileged user from creating a file beside the target, while
// the target's own 0666 still lets that user write it. That combination leads to the in-place
// route.
TEST(ReplacementFileTest, InADirectoryThatTakesNoFileTheTargetIsWrittenInPlace) {
  ScratchDirectory scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  std::filesystem::create_directory("locked");
  // The old content is longer so that a missing truncation would show: "new" written over it would
  // otherwise read "newlier content, longer than the new one".
  write_file("locked/output.xlsx", "earlier content, longer than the new one");
  ASSERT_EQ(::chmod("locked/output.xlsx", 0666), 0);
  ASSERT_EQ(::chmod("locked", 0555), 0);
  struct stat earlier {};
  ASSERT_EQ(::stat("locked/output.xlsx", &earlier), 0);

  const std::string saved = outcome_unprivileged([] {
    ReplacementFile file("locked/output.xlsx");
    if (file.route() != Route::kInPlace) return std::string("not written in place");
    if (!write_all(file.native_file(), "new")) return std::string("not written");
    file.commit();
    return std::string("saved");
  });
  // The in-place route needs an existing file. This name has none and the folder takes no new one,
  // so the save has no way left and reports the permission error.
  const std::string refused = outcome_unprivileged([] {
    ReplacementFile file("locked/other.xlsx");
    return std::string("made a file");
  });
  const std::set<std::string> entries = scratch.entries("locked");
  ASSERT_EQ(::chmod("locked", 0755), 0);

  EXPECT_EQ(saved, "saved");
  EXPECT_EQ(file_content("locked/output.xlsx"), "new");
  struct stat replaced {};
  ASSERT_EQ(::stat("locked/output.xlsx", &replaced), 0);
  // An unchanged inode number proves that the same file was rewritten, not replaced by another of
  // the same name.
  EXPECT_EQ(replaced.st_ino, earlier.st_ino);
  EXPECT_EQ(refused, "exception: Cannot save \"locked/other.xlsx\": Permission denied");
  EXPECT_EQ(entries, std::set<std::string>{"output.xlsx"});
}

TEST(ReplacementFileTest, ACommitTheDirectoryRefusesLeavesTheTargetByteForByte) {
  ScratchDirectory scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  const std::string outcome = outcome_unprivileged([] {
    // Made inside the scenario so that the unprivileged user owns "sub" and may change its mode;
    // created by root outside, it would refuse the chmod() calls below.
    std::filesystem::create_directory("sub");
    write_file("sub/output.xlsx", "earlier");
    ReplacementFile file("sub/output.xlsx");
    if (file.route() != Route::kAnonymous) return std::string("no anonymous file");
    write_all(file.native_file(), "new");
    ::chmod("sub", 0555);  // taken back below, whatever commit() does
    // The inner outcome_of turns an exception from commit() into text, so the chmod() after it
    // still runs and the folder can be listed and cleaned up.
    const std::string result = outcome_of([&] {
      file.commit();
      return std::string("saved");
    });
    ::chmod("sub", 0755);
    return result;
  });
  // The scenario may run in a child process, where a skip would not reach this test, so it reports
  // the case as a string and the skip happens here.
  if (outcome == "no anonymous file") GTEST_SKIP() << "this filesystem makes no anonymous files";
  EXPECT_EQ(outcome, "exception: Cannot save \"sub/output.xlsx\": Permission denied");
  EXPECT_EQ(scratch.entries("sub"), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("sub/output.xlsx"), "earlier");
}

TEST(ReplacementFileTest, ARenameThatFailsNamesTheFileItCouldNotRemove) {
  ScratchDirectory scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  const std::string outcome = outcome_unprivileged([] {
    std::filesystem::create_directory("sub");
    write_file("sub/output.xlsx", "earlier");
    // With the anonymous route switched off, the unfinished file has a name in "sub" from the
    // start. Once the folder is locked, that name can be neither renamed over the target nor
    // removed, so the message has to tell the user about it.
    RoutedReplacementFile file("sub/output.xlsx", {.allow_anonymous = false});
    write_all(file.native_file(), "new");
    ::chmod("sub", 0555);  // neither renames nor removes; taken back below
    const std::string result = outcome_of([&] {
      file.commit();
      return std::string("saved");
    });
    ::chmod("sub", 0755);
    return result;
  });

  const std::string denied = system_reason(std::errc::permission_denied);
  const std::string start = "exception: " + save_failure("sub/output.xlsx", std::errc::permission_denied) +
                            "; the unfinished file \"sub/";
  const std::string end = "\" could not be removed (" + denied + "): remove it yourself";
  ASSERT_EQ(outcome.rfind(start, 0), 0u) << outcome;
  // Guarantees a name of at least one character between the two fixed parts, and keeps the
  // subtractions below from wrapping around.
  ASSERT_GT(outcome.size(), start.size() + end.size()) << outcome;
  ASSERT_EQ(outcome.substr(outcome.size() - end.size()), end) << outcome;
  // What remains between the fixed parts is the file's name: an outcome of start,
  // ".output.xlsx.abc" and end yields ".output.xlsx.abc".
  const std::string leftover =
      outcome.substr(start.size(), outcome.size() - start.size() - end.size());
  EXPECT_EQ(leftover.rfind(".output.xlsx.", 0), 0u) << leftover;
  // The name in the message must be the one really left in the folder, and nothing else may be
  // there.
  EXPECT_EQ(scratch.entries("sub"), (std::set<std::string>{"output.xlsx", leftover}));
  EXPECT_EQ(file_content("sub/output.xlsx"), "earlier");
}

/// Gives the file or folder at `path` the inode flag `flag` (chattr +a:
/// FS_APPEND_FL, chattr +i: FS_IMMUTABLE_FL) while it lives.
class FlaggedPath {
 public:
  // A read-only descriptor is enough for the flag calls and works for folders as well as files. If
  // open() fails, the || skips the ioctl, so errno is still the one open() set.
  FlaggedPath(const char* path, int flag) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags_) != 0) {
      error_ = errno;
      return;
    }
    // flags_ keeps the original value for the destructor; the new flag is added to a copy, so
    // flags already set stay set.
    const int flagged = flags_ | flag;
    if (::ioctl(fd_, FS_IOC_SETFLAGS, &flagged) != 0) error_ = errno;
  }
  ~FlaggedPath() {
    // Puts the old flags back only if the new ones were set. This must happen before the scratch
    // directory is removed, because a flagged file or folder resists deletion; declare a
    // FlaggedPath after its ScratchDirectory, so that it is destroyed first.
    if (error_ == 0) ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
    if (fd_ >= 0) ::close(fd_);
  }
  // The object owns its descriptor, and a copy would close it a second time.
  FlaggedPath(const FlaggedPath&) = delete;
  FlaggedPath& operator=(const FlaggedPath&) = delete;

  /// 0, or the errno of the failure to set the flag.
  int error() const { return error_; }

 private:
  int fd_;
  int flags_ = 0;  ///< the folder's flags before
  int error_ = 0;
};

TEST(ReplacementFileTest, AnAppendOnlyFolderIsRefusedBeforeTheRun) {
  ScratchDirectory scratch;
  std::filesystem::create_directory("appending");
  write_file("appending/output.xlsx", "earlier");
  const FlaggedPath append_only("appending", FS_APPEND_FL);
  if (append_only.error() != 0) {
    GTEST_SKIP() << "the folder cannot be made append-only (it takes CAP_LINUX_IMMUTABLE and a "
                    "filesystem with the flag): "
                 << std::strerror(append_only.error());
  }
  const auto before = tree();

  // Both ways of making the new file are tried, on an existing target and on one not there yet,
  // because the folder's flag rules out all four.
  for (const bool allow_anonymous : {true, false}) {
    for (const char* target : {"appending/output.xlsx", "appending/new.xlsx"}) {
      SCOPED_TRACE(std::string(target) + (allow_anonymous ? ", anonymous" : ", named"));
      const std::string outcome = outcome_of([&] {
        RoutedReplacementFile file(target, {.allow_anonymous = allow_anonymous});
        return std::string("made a file");
      });
      EXPECT_EQ(outcome, "exception: Cannot save \"" + std::string(target) +
                             "\": Operation not permitted: its folder is append-only (chattr +a), "
                             "where no file can be replaced; remove the flag (chattr -a) or save "
                             "in another folder");
      // An append-only folder accepts new files but lets none be renamed or removed. A working
      // file created before the refusal would therefore stay behind and show up here.
      EXPECT_EQ(tree(), before);
    }
  }
}

TEST(ReplacementFileTest, AFileMarkedImmutableOrAppendOnlyIsRefusedBeforeTheRunInWords) {
  const struct {
    const char* name;
    int flag;
    SaveProblem problem;
    const char* reason;
  } flags[] = {
      {"append-only", FS_APPEND_FL, SaveProblem::kAppendOnlyFile,
       "the file is marked append-only (chattr +a), so it cannot be replaced; have the flag "
       "removed (chattr -a, as root) or save in another folder"},
      {"immutable", FS_IMMUTABLE_FL, SaveProblem::kImmutableFile,
       "the file is marked immutable (chattr +i), so it can be neither changed nor replaced; "
       "have the flag removed (chattr -i, as root) or save in another folder"},
  };
  for (const auto& f : flags) {
    ScratchDirectory scratch;
    // Written before the flag is set, since an immutable file takes no writes.
    write_file("output.xlsx", "earlier");
    const FlaggedPath flagged("output.xlsx", f.flag);
    if (flagged.error() != 0) {
      // This leaves the whole test, so if the first flag cannot be set, the second is not tried
      // either.
      GTEST_SKIP() << "the file cannot be marked (it takes CAP_LINUX_IMMUTABLE and a "
                      "filesystem with the flag): "
                   << std::strerror(flagged.error());
    }
    const auto before = tree();
    for (const bool allow_anonymous : {true, false}) {
      SCOPED_TRACE(std::string(f.name) + (allow_anonymous ? ", anonymous" : ", named"));
      // Caught by type instead of through outcome_of, which returns only text: the failure's
      // problem value is checked as well as its words.
      try {
        RoutedReplacementFile file("output.xlsx", {.allow_anonymous = allow_anonymous});
        ADD_FAILURE() << "the save went ahead";
      } catch (const SaveFailure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "Cannot save \"output.xlsx\": " + std::string(f.reason));
        EXPECT_EQ(failure.parts().problem, f.problem);
      }
      EXPECT_EQ(tree(), before);
    }
  }
}

}  // namespace
}  // namespace harvolin::test
