/*
 * Checks that names registered for cleanup are removed when a signal ends the program, and that
 * signal handlers and masks are put back once nothing needs them. One test lets a forked child die
 * of each signal and looks at the directory it leaves; the others read this process's own signal
 * actions and mask. The registry belongs to the whole process, so a test that registers names here
 * also gives them back before it ends. The order in such a test is scratch directory, directory
 * descriptor, registrations, then their release.
 */
#include "workbook/signal_cleanup_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "replacement_file_test_support.h"
#include "support/scratch_directory.h"
#include "workbook/replacement_file.h"

namespace harvolin::test {
namespace {

/// The signals whose end of the program removes the registered files.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

/// Whether `signal_number` has its default action (it ends the program).
bool has_default_action(int signal_number) {
  struct sigaction current {};
  ::sigaction(signal_number, nullptr, &current);
  // With SA_SIGINFO set the handler is held in sa_sigaction and sa_handler means nothing, so the
  // flag is looked at first.
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

/// Whether `signal_number` is held back from this thread.
bool is_blocked(int signal_number) {
  // A null set makes this a pure query: the mask stays as it is, whatever the first argument says.
  sigset_t current;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &current);
  return ::sigismember(&current, signal_number) == 1;
}

/// The working directory, open for registrations while this lives.
class WorkingDirectory {
 public:
  // Opens whatever directory is current, so it has to be built after the ScratchDirectory.
  WorkingDirectory() : fd_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~WorkingDirectory() { ::close(fd_); }
  // A copy would close the same descriptor twice.
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  int fd() const { return fd_; }

 private:
  int fd_;
};

TEST(SignalCleanupTest, ASignalRemovesTheRegisteredFilesOnlyAndEndsTheProgram) {
  for (const int signal_number : kCleanupSignals) {
    SCOPED_TRACE(::strsignal(signal_number));
    ScratchDirectory scratch;
    for (const char* name : {"registered", "forgotten", "never registered"}) write_file(name, "x");
    // The child reports through this pipe that its registrations stand; a signal sent earlier
    // could end it before there is anything to remove.
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      // From here the child leaves only by _exit or by the signal, so the parent's test framework
      // and scratch directory are not torn down twice.
      const WorkingDirectory directory;
      const int registered = register_signal_cleanup(directory.fd(), "registered");
      const int forgotten = register_signal_cleanup(directory.fd(), "forgotten");
      if (registered < 0 || forgotten < 0) ::_exit(2);
      unregister_signal_cleanup(forgotten);
      if (::write(ready[1], "r", 1) != 1) ::_exit(3);
      // pause returns whenever a handler has run, hence the loop: only the signal's own action may
      // end the child.
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char report = 0;
    // A child that exits early closes the last write end, so read returns 0 instead of waiting for
    // good.
    const bool child_ready = ::read(ready[0], &report, 1) == 1;
    ::close(ready[0]);
    ::kill(child, child_ready ? signal_number : SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Asserted only after waitpid, so a failed start leaves no process behind. Exit code 2 means a
    // refused registration, 3 a failed report.
    ASSERT_TRUE(child_ready) << "wait status " << status;

    // The child must die of the signal itself, so that whoever waits for it sees the true cause
    // and no ordinary exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << "wait status " << status;
    EXPECT_EQ(scratch.entries(), (std::set<std::string>{"forgotten", "never registered"}));
  }
}

TEST(SignalCleanupTest, CatchesOnlySignalsThatWouldEndTheProgramAndOnlyWhileANameIsRegistered) {
  ScratchDirectory scratch;
  const WorkingDirectory directory;
  // The expectations below would prove nothing if a handler were already in place.
  for (const int signal_number : kCleanupSignals) ASSERT_TRUE(has_default_action(signal_number));
  ::signal(SIGHUP, SIG_IGN);  // the program's own choice, to be kept

  const int first = register_signal_cleanup(directory.fd(), "first");
  const int second = register_signal_cleanup(directory.fd(), "second");
  EXPECT_GE(first, 0);
  EXPECT_GE(second, 0);
  EXPECT_NE(first, second);
  EXPECT_FALSE(has_default_action(SIGINT));
  EXPECT_FALSE(has_default_action(SIGTERM));
  unregister_signal_cleanup(first);
  // One name is still registered, so the handlers have to outlast the first release.
  EXPECT_FALSE(has_default_action(SIGINT));
  EXPECT_FALSE(has_default_action(SIGTERM));
  unregister_signal_cleanup(second);
  EXPECT_TRUE(has_default_action(SIGINT));
  EXPECT_TRUE(has_default_action(SIGTERM));
  struct sigaction hangup {};
  ::sigaction(SIGHUP, nullptr, &hangup);
  EXPECT_EQ(hangup.sa_handler, SIG_IGN);
  ::signal(SIGHUP, SIG_DFL);

  // One byte longer than a file name may be: refused with -1, and the refusal must not leave a
  // handler behind.
  EXPECT_EQ(register_signal_cleanup(directory.fd(), std::string(NAME_MAX + 1, 'n')), -1);
  EXPECT_TRUE(has_default_action(SIGTERM));
}

TEST(SignalCleanupTest, AFullRegistryRefusesMoreNamesAndSavesStillSucceed) {
  ScratchDirectory scratch;
  const WorkingDirectory directory;
  std::vector<int> slots;
  for (std::size_t taken = 0; taken < kSignalCleanupSlots; ++taken) {
    slots.push_back(register_signal_cleanup(directory.fd(), "taken " + std::to_string(taken)));
  }
  // A set drops duplicates, so its size shows that no slot was given out twice.
  EXPECT_EQ(std::set<int>(slots.begin(), slots.end()).size(), kSignalCleanupSlots);
  EXPECT_GE(*std::min_element(slots.begin(), slots.end()), 0);
  EXPECT_EQ(register_signal_cleanup(directory.fd(), "one more"), -1);

  {
    // Ruling out the anonymous route makes the file carry a name while it is written, with no slot
    // left to register it in.
    ReplacementFile saved("output.xlsx", {.allow_anonymous = false});
    EXPECT_EQ(saved.route(), ReplacementFile::Route::kNamed);
    ASSERT_TRUE(write_all(saved.native_file(), "new"));
    saved.commit();
    // Never committed: its file must be gone once this block ends, although the registry had no
    // room for it.
    ReplacementFile discarded("other.xlsx", {.allow_anonymous = false});
    ASSERT_TRUE(write_all(discarded.native_file(), "never used"));
  }
  EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), "new");

  unregister_signal_cleanup(slots.back());
  // The slot just released is the only free one, so the new name must get the same number.
  const int freed = register_signal_cleanup(directory.fd(), "again");
  EXPECT_EQ(freed, slots.back());
  slots.back() = freed;
  for (const int slot : slots) unregister_signal_cleanup(slot);
  EXPECT_TRUE(has_default_action(SIGTERM));
}

TEST(SignalCleanupTest, HeldSignalsWaitWhileHeldAndNoLonger) {
  for (const int signal_number : kCleanupSignals) ASSERT_FALSE(is_blocked(signal_number));
  {
    // The inner hold ends while the outer lives, so it must restore the mask it found and not
    // simply unblock the signals.
    const CleanupSignalsHeld held;
    { const CleanupSignalsHeld nested; }
    for (const int signal_number : kCleanupSignals) EXPECT_TRUE(is_blocked(signal_number));
  }
  for (const int signal_number : kCleanupSignals) EXPECT_FALSE(is_blocked(signal_number));
}

}  // namespace
}  // namespace harvolin::test
