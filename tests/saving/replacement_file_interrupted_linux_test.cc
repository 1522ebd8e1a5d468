#include "saving/replacement_file.h"

#include <fcntl.h>
#include <signal.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "saving/replacement_file_linux.h"
#include "saving/replacement_file_linux_test_support.h"
#include "saving/replacement_file_test_support.h"
#include "saving/save_failure.h"
#include "support/scratch_directory.h"

// Saves cut short on Linux: a program ended by a signal while it writes
// leaves only the earlier file (a signal it ignores stays ignored), and what
// saves ended by a crash left beside the target is removed by the next save
// of it, unless a save still holds it or the user's own file took its place.
namespace harvolin::test {
namespace {

using Route = ReplacementFile::Route;

/// The content the writer child writes.
constexpr std::string_view kChildContent = "content of a run";

/// A child process that makes a ReplacementFile for "output.xlsx" in the
/// working directory, writes kChildContent to it and waits for an order.
/// Killed and reaped at the end if it still runs.
class WriterChild {
 public:
  /// `ignored_signal`: a signal the child ignores from the start (0: none).
  explicit WriterChild(ReplacementFileOptions options, int ignored_signal = 0) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      throw std::runtime_error("no socket pair");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ends[0]);
      run(options, ignored_signal, ends[1]);
    }
    ::close(ends[1]);
    channel_ = ends[0];
    if (pid_ < 0) throw std::runtime_error("no fork");
  }
  ~WriterChild() {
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
  [[noreturn]] static void run(ReplacementFileOptions options, int ignored_signal, int channel) {
    const rlimit no_core_dump{0, 0};  // of the signals that would write one
    ::setrlimit(RLIMIT_CORE, &no_core_dump);
    if (ignored_signal != 0) ::signal(ignored_signal, SIG_IGN);
    try {
      RoutedReplacementFile file("output.xlsx", options);
      if (!write_all(file.native_file(), kChildContent)) throw std::runtime_error("not written");
      const char route = static_cast<char>('0' + static_cast<int>(file.route()));
      write_all(channel, std::string_view(&route, 1));
      char order = 0;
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

const SignalCase kSignalCases[] = {
    {"AnonymousSIGKILL", true, SIGKILL}, {"AnonymousSIGTERM", true, SIGTERM},
    {"NamedSIGINT", false, SIGINT},      {"NamedSIGTERM", false, SIGTERM},
    {"NamedSIGHUP", false, SIGHUP},      {"NamedSIGQUIT", false, SIGQUIT},
    {"NamedSIGUSR1", false, SIGUSR1},    {"NamedSIGALRM", false, SIGALRM},
    {"NamedSIGABRT", false, SIGABRT},    {"NamedSIGRTMIN", false, SIGRTMIN},
};

class EndedBySignal : public ::testing::TestWithParam<SignalCase> {};

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal, ::testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(EndedBySignal, LeavesOnlyTheEarlierFile) {
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");
  WriterChild child({.allow_anonymous = GetParam().allow_anonymous});
  const std::optional<Route> route = child.route_once_written();
  ASSERT_TRUE(route.has_value()) << "the child made no file";
  if (GetParam().allow_anonymous && route != Route::kAnonymous) {
    GTEST_SKIP() << "this filesystem makes no anonymous files";
  }
  const std::size_t visible = route == Route::kNamed ? 2 : 1;
  EXPECT_EQ(scratch.entries().size(), visible);

  ASSERT_EQ(::kill(child.pid(), GetParam().signal_number), 0);
  child.order_end();
  const int status = child.wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signal_number)
      << "wait status " << status;
  EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), "earlier");
}

TEST(ReplacementFileTest, ASignalTheProgramIgnoresStaysIgnored) {
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");
  WriterChild child({.allow_anonymous = false}, SIGHUP);
  ASSERT_EQ(child.route_once_written(), Route::kNamed);
  ASSERT_EQ(::kill(child.pid(), SIGHUP), 0);
  child.order_commit();
  const int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  EXPECT_EQ(file_content("output.xlsx"), kChildContent);
  EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});
}

/// A temporary name of "output.xlsx" with the random part `unique`: the name
/// of what a save of it ended by a crash leaves.
std::string leftover_name(std::string_view unique) {
  return ".output.xlsx." + std::string(unique) + ".harvolin-tmp";
}

/// Dates the entry `name` (a link itself, not what it leads to) an hour
/// back, as what a save ended long ago left.
void make_old(const std::string& name) {
  const timespec an_hour_ago{::time(nullptr) - 3600, 0};
  const timespec times[2] = {an_hour_ago, an_hour_ago};
  if (::utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("Cannot date back " + name + ": " + std::strerror(errno));
  }
}

/// Writes the file `name` and dates it back; its name, as a set.
std::set<std::string> old_file(const std::string& name) {
  write_file(name, "left over");
  make_old(name);
  return {name};
}

/// Saves "new" as "output.xlsx" in the working directory.
void save_output(ReplacementFileOptions options = {}) {
  RoutedReplacementFile file("output.xlsx", options);
  if (!write_all(file.native_file(), "new")) throw std::runtime_error("not written");
  file.commit();
}

TEST_P(ReplacingRoute, RemovesWhatASaveOfItsTargetEndedByACrashLeft) {
  write_file("output.xlsx", "earlier");
  {
    WriterChild crashed({.allow_anonymous = false});
    ASSERT_EQ(crashed.route_once_written(), Route::kNamed);
    ASSERT_EQ(::kill(crashed.pid(), SIGKILL), 0);
    crashed.wait();
  }
  std::set<std::string> left = scratch_.entries();
  ASSERT_EQ(left.erase("output.xlsx"), 1u);
  ASSERT_EQ(left.size(), 1u) << "a SIGKILL leaves the named file";
  make_old(*left.begin());

  save_output(options_of(GetParam()));
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), "new");
}

TEST(ReplacementFileTest, TheFileOfASaveStillRunningStaysHoweverOld) {
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");
  WriterChild running({.allow_anonymous = false});
  ASSERT_EQ(running.route_once_written(), Route::kNamed);
  std::set<std::string> held = scratch.entries();
  held.erase("output.xlsx");
  ASSERT_EQ(held.size(), 1u);
  make_old(*held.begin());
  old_file(leftover_name("Gone00"));  // no one's: goes

  save_output();
  std::set<std::string> expected = held;
  expected.insert("output.xlsx");
  EXPECT_EQ(scratch.entries(), expected);

  // The running save still completes.
  running.order_commit();
  const int status = running.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), kChildContent);
}

/// An entry beside a leftover of "output.xlsx" that a save must leave alone.
struct KeptEntryCase {
  const char* name;
  std::set<std::string> (*make)();  ///< makes it; the names that must stay
  bool needs_root;
};

void PrintTo(const KeptEntryCase& kept, std::ostream* out) { *out << kept.name; }

const KeptEntryCase kKeptEntries[] = {
    {"AnotherTargetsLeftover", [] { return old_file(".other.xlsx.Ab12Cd.harvolin-tmp"); }, false},
    {"AnotherTargetOfTheSameStart",
     [] { return old_file(".output.xlsx.bak.Ab12Cd.harvolin-tmp"); }, false},
    {"WithoutTheFixedEnd", [] { return old_file(".output.xlsx.Ab12Cd"); }, false},
    {"AnotherFixedEnd", [] { return old_file(".output.xlsx.Ab12Cd.harvolin-bak"); }, false},
    {"NotHidden", [] { return old_file("output.xlsx.Ab12Cd.harvolin-tmp"); }, false},
    {"ShortRandomPart", [] { return old_file(".output.xlsx.Ab12C.harvolin-tmp"); }, false},
    {"ACharacterNeverDrawn", [] { return old_file(".output.xlsx.Ab-2Cd.harvolin-tmp"); }, false},
    {"OtherLetterCase", [] { return old_file(".OUTPUT.XLSX.Ab12Cd.harvolin-tmp"); }, false},
    {"FreshLeftover",
     [] {
       write_file(leftover_name("Fr35h0"), "a save that has just begun");
       return std::set<std::string>{leftover_name("Fr35h0")};
     },
     false},
    {"LinkOfTheShape",
     [] {
       old_file("linked.xlsx");
       std::filesystem::create_symlink("linked.xlsx", leftover_name("L1nk00"));
       make_old(leftover_name("L1nk00"));
       return std::set<std::string>{"linked.xlsx", leftover_name("L1nk00")};
     },
     false},
    {"DirectoryOfTheShape",
     [] {
       std::filesystem::create_directory(leftover_name("D1r000"));
       make_old(leftover_name("D1r000"));
       return std::set<std::string>{leftover_name("D1r000")};
     },
     false},
    {"FifoOfTheShape",
     [] {
       if (::mkfifo(leftover_name("F1f000").c_str(), 0600) != 0) {
         throw std::runtime_error("no FIFO");
       }
       make_old(leftover_name("F1f000"));
       return std::set<std::string>{leftover_name("F1f000")};
     },
     false},
    {"AnotherUsersLeftover",
     [] {
       const std::set<std::string> names = old_file(leftover_name("Us3r00"));
       if (::lchown(leftover_name("Us3r00").c_str(), kNobody, kNogroup) != 0) {
         throw std::runtime_error("Cannot give the leftover away");
       }
       return names;
     },
     true},
};

class KeptEntry : public ::testing::TestWithParam<KeptEntryCase> {
 protected:
  ScratchDirectory scratch_;
};

INSTANTIATE_TEST_SUITE_P(Entries, KeptEntry, ::testing::ValuesIn(kKeptEntries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(KeptEntry, StaysWhileTheLeftoverBesideItGoes) {
  if (GetParam().needs_root && ::geteuid() != 0) {
    GTEST_SKIP() << "only root gives a file to another user";
  }
  write_file("output.xlsx", "earlier");
  old_file(leftover_name("Gone00"));
  std::set<std::string> expected = GetParam().make();
  expected.insert("output.xlsx");

  save_output();
  EXPECT_EQ(scratch_.entries(), expected);
  EXPECT_EQ(file_content("output.xlsx"), "new");
}

/// A file of the user's, just written, that takes a leftover's place.
constexpr char kUsersFile[] = "users file";
constexpr char kUsersWork[] = "the user's fresh work";

/// Makes the system refuse, in this process from now on, each rename that
/// may not replace its target (RENAME_NOREPLACE) with EINVAL, as NFS and SMB
/// do. Returns false where this process may not filter its system calls.
bool refuse_renames_that_may_not_replace() {
  // The low half of the flags, wherever the system keeps it.
  const std::uint32_t flags_offset = offsetof(seccomp_data, args[4]) +
                                     (std::endian::native == std::endian::big ? 4 : 0);
  sock_filter steps[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flags_offset),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_NOREPLACE, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(steps)), steps};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

/// How the user's file takes the place of a leftover between the save's
/// check of it and its removal, and whether the filesystem can rename
/// without replacing.
struct SwappedInCase {
  const char* name;
  unsigned rename_flags;  ///< of renameat2: 0 renames over the leftover
  bool renames_may_replace_only;
  std::set<std::string> entries_after;
};

void PrintTo(const SwappedInCase& swapped, std::ostream* out) { *out << swapped.name; }

const SwappedInCase kSwappedInCases[] = {
    {"RenamedOver", 0, false, {"output.xlsx", ".output.xlsx.Gone00.harvolin-tmp"}},
    {"Exchanged",
     RENAME_EXCHANGE,
     false,
     {"output.xlsx", ".output.xlsx.Gone00.harvolin-tmp", kUsersFile}},
    {"RenamedOverWhereRenamesReplace", 0, true, {"output.xlsx", ".output.xlsx.Gone00.harvolin-tmp"}},
    {"ExchangedWhereRenamesReplace",
     RENAME_EXCHANGE,
     true,
     {"output.xlsx", ".output.xlsx.Gone00.harvolin-tmp", kUsersFile}},
};

/// What the child of SwappedInLeftover ends with.
enum SwapOutcome : int { kSwappedAndSaved, kNoFilter, kSwapRefused, kSwapsNotOne, kNotSaved };

/// Run in a child: saves "new" as output.xlsx in the working directory,
/// putting the user's file in the place of the leftover Gone00 as `swapped`
/// says once the save has checked it. Ends with a SwapOutcome.
[[noreturn]] void save_swapping_in_the_users_file(const SwappedInCase& swapped) {
  if (swapped.renames_may_replace_only && !refuse_renames_that_may_not_replace()) {
    ::_exit(kNoFilter);
  }
  int swaps = 0;
  bool refused = false;
  const std::string swapped_leftover = leftover_name("Gone00");
  try {
    save_output({.once_leftover_checked = [&](int directory_fd, const char* name) {
      if (name != swapped_leftover) return;
      ++swaps;
      refused |= ::renameat2(directory_fd, kUsersFile, directory_fd, name,
                             swapped.rename_flags) != 0;
    }});
  } catch (...) {
    ::_exit(kNotSaved);
  }
  ::_exit(refused ? kSwapRefused : swaps != 1 ? kSwapsNotOne : kSwappedAndSaved);
}

class SwappedInLeftover : public ::testing::TestWithParam<SwappedInCase> {
 protected:
  ScratchDirectory scratch_;
};

INSTANTIATE_TEST_SUITE_P(Swaps, SwappedInLeftover, ::testing::ValuesIn(kSwappedInCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(SwappedInLeftover, TheUsersFileStaysWithItsContentWhileTheOtherLeftoverGoes) {
  write_file("output.xlsx", "earlier");
  old_file(leftover_name("Gone00"));
  old_file(leftover_name("Gone11"));
  write_file(kUsersFile, kUsersWork);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) save_swapping_in_the_users_file(GetParam());
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  if (WEXITSTATUS(status) == kNoFilter) GTEST_SKIP() << "this process may not filter its calls";
  ASSERT_EQ(WEXITSTATUS(status), kSwappedAndSaved);

  EXPECT_EQ(scratch_.entries(), GetParam().entries_after);
  EXPECT_EQ(file_content(leftover_name("Gone00")), kUsersWork);
  EXPECT_EQ(file_content("output.xlsx"), "new");
}

}  // namespace
}  // namespace harvolin::test
