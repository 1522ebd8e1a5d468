#include "saving/signal_cleanup_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "saving/replacement_file.h"
#include "saving/replacement_file_linux.h"
#include "saving/replacement_file_test_support.h"
#include "support/scratch_directory.h"

namespace harvolin::test {
namespace {

/// The signals a program is sent to end it, whose end of the program removes
/// the registered files: each whose default action ends the program, the
/// first and last real-time signals among them.
std::vector<int> sent_signals() {
  return {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM,  SIGVTALRM,
          SIGPROF, SIGIO,   SIGPWR,  SIGXCPU, SIGXFSZ, SIGPIPE,   SIGABRT,  SIGSTKFLT,
          SIGRTMIN, SIGRTMAX};
}

/// The signals a fault of the program raises, which remove the registered
/// files too but are never held back.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

/// Every signal that removes the registered files.
std::vector<int> cleanup_signals() {
  std::vector<int> signals = sent_signals();
  signals.insert(signals.end(), std::begin(kFaultSignals), std::end(kFaultSignals));
  return signals;
}

/// Leaves out the core dump of this (child) process, which the signals that
/// dump one would otherwise write.
void without_core_dump() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

/// Whether `signal_number` has its default action (it ends the program).
bool has_default_action(int signal_number) {
  struct sigaction current {};
  ::sigaction(signal_number, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

/// Whether `signal_number` is held back from this thread.
bool is_blocked(int signal_number) {
  sigset_t current;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &current);
  return ::sigismember(&current, signal_number) == 1;
}

/// The working directory, open for registrations while this lives.
class WorkingDirectory {
 public:
  WorkingDirectory() : fd_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~WorkingDirectory() { ::close(fd_); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  int fd() const { return fd_; }

 private:
  int fd_;
};

TEST(SignalCleanupTest, ASignalRemovesTheRegisteredFilesOnlyAndEndsTheProgram) {
  for (const int signal_number : cleanup_signals()) {
    // Under AddressSanitizer the fault signals are its own, and left to it.
    if (!has_default_action(signal_number)) continue;
    SCOPED_TRACE(::strsignal(signal_number));
    ScratchDirectory scratch;
    for (const char* name : {"registered", "forgotten", "never registered"}) write_file(name, "x");
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      without_core_dump();
      const WorkingDirectory directory;
      const int registered = register_signal_cleanup(directory.fd(), "registered");
      const int forgotten = register_signal_cleanup(directory.fd(), "forgotten");
      if (registered < 0 || forgotten < 0) ::_exit(2);
      unregister_signal_cleanup(forgotten);
      if (::write(ready[1], "r", 1) != 1) ::_exit(3);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char report = 0;
    const bool child_ready = ::read(ready[0], &report, 1) == 1;
    ::close(ready[0]);
    ::kill(child, child_ready ? signal_number : SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(child_ready) << "wait status " << status;

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << "wait status " << status;
    EXPECT_EQ(scratch.entries(), (std::set<std::string>{"forgotten", "never registered"}));
  }
}

/// A handler the program installed itself, which registrations leave alone.
void programs_own_handler(int) {}

/// The action of `signal_number` now.
struct sigaction action_of(int signal_number) {
  struct sigaction current {};
  ::sigaction(signal_number, nullptr, &current);
  return current;
}

TEST(SignalCleanupTest, CatchesOnlySignalsThatWouldEndTheProgramAndOnlyWhileANameIsRegistered) {
  ScratchDirectory scratch;
  const WorkingDirectory directory;
  // Under AddressSanitizer the fault signals are already handled: not ours.
  std::vector<int> defaults;
  for (const int signal_number : cleanup_signals()) {
    if (has_default_action(signal_number)) defaults.push_back(signal_number);
  }
  ASSERT_TRUE(has_default_action(SIGHUP) && has_default_action(SIGPIPE) &&
              has_default_action(SIGUSR2));
  // The program's own choices, to be kept.
  ::signal(SIGHUP, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGUSR2, &programs_own_handler);
  std::erase_if(defaults, [](int signal_number) {
    return signal_number == SIGHUP || signal_number == SIGPIPE || signal_number == SIGUSR2;
  });

  const int first = register_signal_cleanup(directory.fd(), "first");
  const int second = register_signal_cleanup(directory.fd(), "second");
  EXPECT_GE(first, 0);
  EXPECT_GE(second, 0);
  EXPECT_NE(first, second);
  for (const int signal_number : defaults) {
    EXPECT_FALSE(has_default_action(signal_number)) << ::strsignal(signal_number);
  }
  unregister_signal_cleanup(first);
  for (const int signal_number : defaults) {
    EXPECT_FALSE(has_default_action(signal_number)) << ::strsignal(signal_number);
  }
  unregister_signal_cleanup(second);
  for (const int signal_number : defaults) {
    EXPECT_TRUE(has_default_action(signal_number)) << ::strsignal(signal_number);
  }
  EXPECT_EQ(action_of(SIGHUP).sa_handler, SIG_IGN);
  EXPECT_EQ(action_of(SIGPIPE).sa_handler, SIG_IGN);
  EXPECT_EQ(action_of(SIGUSR2).sa_handler, &programs_own_handler);
  for (const int signal_number : {SIGHUP, SIGPIPE, SIGUSR2}) ::signal(signal_number, SIG_DFL);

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
  EXPECT_EQ(std::set<int>(slots.begin(), slots.end()).size(), kSignalCleanupSlots);
  EXPECT_GE(*std::min_element(slots.begin(), slots.end()), 0);
  EXPECT_EQ(register_signal_cleanup(directory.fd(), "one more"), -1);

  {
    RoutedReplacementFile saved("output.xlsx", {.allow_anonymous = false});
    EXPECT_EQ(saved.route(), ReplacementFile::Route::kNamed);
    ASSERT_TRUE(write_all(saved.native_file(), "new"));
    saved.commit();
    RoutedReplacementFile discarded("other.xlsx", {.allow_anonymous = false});
    ASSERT_TRUE(write_all(discarded.native_file(), "never used"));
  }
  EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), "new");

  unregister_signal_cleanup(slots.back());
  const int freed = register_signal_cleanup(directory.fd(), "again");
  EXPECT_EQ(freed, slots.back());
  slots.back() = freed;
  for (const int slot : slots) unregister_signal_cleanup(slot);
  EXPECT_TRUE(has_default_action(SIGTERM));
}

TEST(SignalCleanupTest, AFaultOfTheProgramRemovesTheRegisteredFilesAndStillEndsIt) {
  if (!has_default_action(SIGSEGV)) GTEST_SKIP() << "SIGSEGV is handled already (a sanitizer)";
  ScratchDirectory scratch;
  write_file("registered", "x");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    without_core_dump();
    const WorkingDirectory directory;
    if (register_signal_cleanup(directory.fd(), "registered") < 0) ::_exit(2);
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) ::_exit(3);
    *static_cast<volatile char*>(page) = 1;  // faults
    ::_exit(4);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "wait status " << status;
  EXPECT_TRUE(scratch.entries().empty());
}

TEST(SignalCleanupTest, HeldSignalsWaitWhileHeldAndNoLongerAndFaultsAreNeverHeld) {
  for (const int signal_number : cleanup_signals()) ASSERT_FALSE(is_blocked(signal_number));
  {
    const CleanupSignalsHeld held;
    { const CleanupSignalsHeld nested; }
    for (const int signal_number : sent_signals()) {
      EXPECT_TRUE(is_blocked(signal_number)) << ::strsignal(signal_number);
    }
    for (const int signal_number : kFaultSignals) {
      EXPECT_FALSE(is_blocked(signal_number)) << ::strsignal(signal_number);
    }
  }
  for (const int signal_number : cleanup_signals()) EXPECT_FALSE(is_blocked(signal_number));
}

/// Which thread of a program a signal is sent to.
enum class Addressee { kProcess, kOtherThread };

/// A route whose new file is being named when a signal comes, and where the
/// signal is sent.
struct NamingSignalCase {
  const char* name;
  bool allow_anonymous;
  Addressee addressee;
};

void PrintTo(const NamingSignalCase& naming, std::ostream* out) { *out << naming.name; }

const NamingSignalCase kNamingSignalCases[] = {
    {"NamedToTheProcess", false, Addressee::kProcess},
    {"NamedToTheOtherThread", false, Addressee::kOtherThread},
    {"AnonymousToTheProcess", true, Addressee::kProcess},
    {"AnonymousToTheOtherThread", true, Addressee::kOtherThread},
};

/// Run in a child: starts a thread that holds back no signal, as a toolkit's
/// threads do, then saves "new" as output.xlsx by `allow_anonymous`'s route.
/// Once the new file is named it sends the other thread's id on `channel`
/// and waits there for an order to go on; then it waits for a signal to end
/// it. Ends with 4 if it fails before its file is named; a signal that
/// should have ended it and did not is ended by SIGALRM.
[[noreturn]] void save_beside_another_thread(bool allow_anonymous, int channel) {
  without_core_dump();
  ::alarm(60);
  std::atomic<pid_t> other_thread{0};
  std::thread([&other_thread] {
    other_thread = ::gettid();
    for (;;) ::pause();
  }).detach();
  while (other_thread.load() == 0) std::this_thread::yield();
  std::atomic<bool> named{false};
  try {
    RoutedReplacementFile file(
        "output.xlsx", {.allow_anonymous = allow_anonymous, .once_named = [&] {
                          named = true;
                          const pid_t thread = other_thread.load();
                          (void)::write(channel, &thread, sizeof thread);
                          char order = 0;
                          (void)::read(channel, &order, 1);
                        }});
    if (!write_all(file.native_file(), "new")) throw std::runtime_error("not written");
    // The anonymous file is named at the commit.
    if (file.route() == ReplacementFile::Route::kAnonymous) file.commit();
  } catch (...) {
    if (!named) ::_exit(4);
  }
  for (;;) ::pause();
}

class SignalWhileNaming : public ::testing::TestWithParam<NamingSignalCase> {};

INSTANTIATE_TEST_SUITE_P(Routes, SignalWhileNaming, ::testing::ValuesIn(kNamingSignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(SignalWhileNaming, WhicheverThreadTakesItTheNewFileIsRemoved) {
  ScratchDirectory scratch;
  write_file("output.xlsx", "earlier");
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ends[0]);
    save_beside_another_thread(GetParam().allow_anonymous, ends[1]);
  }
  ::close(ends[1]);
  pid_t other_thread = 0;
  const bool named = ::read(ends[0], &other_thread, sizeof other_thread) == sizeof other_thread;
  if (named && GetParam().addressee == Addressee::kProcess) {
    EXPECT_EQ(::kill(child, SIGTERM), 0);
  } else if (named) {
    EXPECT_EQ(::tgkill(child, other_thread, SIGTERM), 0);
  }
  ::send(ends[0], "g", 1, MSG_NOSIGNAL);  // go on, if it still can
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ends[0]);
  ASSERT_TRUE(named) << "the child named no file; wait status " << status;

  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
  EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});
  // The anonymous file may have taken the earlier one's place before the end.
  const std::string content = file_content("output.xlsx");
  EXPECT_TRUE(content == "earlier" || content == "new") << content;
}

}  // namespace
}  // namespace harvolin::test
