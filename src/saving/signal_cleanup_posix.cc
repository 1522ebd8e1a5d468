#include "saving/signal_cleanup_posix.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>

namespace harvolin {
namespace {

/// The signals besides the real-time ones whose default action ends the
/// program: those a user, another program or the system sends, and those a
/// fault of the program itself raises (kFaultSignals).
constexpr std::array<int, 22> kCleanupSignals = {
    SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM,
    SIGPROF, SIGIO,   SIGPWR,  SIGXCPU, SIGXFSZ,   SIGPIPE, SIGABRT, SIGSTKFLT,
    SIGSYS,  SIGTRAP, SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,
};

/// The cleanup signals an instruction of the program raises itself. They
/// cannot wait: one raised while held back ends the program at once.
constexpr std::array<int, 6> kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

/// Calls `visit` with each signal the registered files are removed on: the
/// ones above and every real-time signal (whose range glibc only knows when
/// the program runs).
template <typename Visit>
void for_each_cleanup_signal(Visit&& visit) {
  for (const int signal_number : kCleanupSignals) visit(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    visit(signal_number);
  }
}

/// Where a slot's file is: none, being made by the thread `maker`, or made.
enum class NameState { kFree, kMaking, kMade };

/// One name the signal handler is to remove.
struct PendingName {
  /// kMaking and kMade: directory_fd, name and maker are complete.
  std::atomic<NameState> state{NameState::kFree};
  int directory_fd = -1;
  char name[NAME_MAX + 1] = {};
  pid_t maker = 0;  ///< the thread that reserved the name
};

/// The named files not yet committed or discarded. A signal handler can reach
/// no object, so this is module-level static: the one such state here. It is
/// constant-initialized (no constructor runs) and of fixed size (a handler
/// may not allocate).
struct SignalCleanup {
  std::mutex mutex;  ///< guards all but the handler's reads of `pending` and `ending`
  std::array<bool, kSignalCleanupSlots> claimed{};
  std::size_t claimed_count = 0;
  std::array<PendingName, kSignalCleanupSlots> pending{};
  /// Set by the handler before it looks at `pending`: a name reserved later
  /// is refused, as the handler may have passed its slot already.
  std::atomic<bool> ending{false};
};

constinit SignalCleanup signal_cleanup;

/// Removes the file of `pending` if it is made, waiting while another thread
/// makes it; the thread `self` that handles the signal cannot be waited for
/// (only a fault signal, which is never held back, comes to a thread while it
/// makes a file). Async-signal-safe.
void remove_once_made(const PendingName& pending, pid_t self) {
  NameState state = pending.state.load();
  while (state == NameState::kMaking && pending.maker != self) {
    const timespec a_moment{0, 1'000'000};
    ::nanosleep(&a_moment, nullptr);
    state = pending.state.load();
  }
  if (state == NameState::kMade) ::unlinkat(pending.directory_fd, pending.name, 0);
}

/// The handler, whichever thread takes the signal: removes every registered
/// file, once made, then ends the program with the signal's default action,
/// as it would have ended without the handler (a core dump included). Uses
/// async-signal-safe calls only, so it serves the fault signals too. A fault
/// signal raised here again, while it is held back, ends the program at once.
void remove_pending_and_reraise(int signal_number) {
  signal_cleanup.ending.store(true);
  const pid_t self = ::gettid();
  for (const PendingName& pending : signal_cleanup.pending) remove_once_made(pending, self);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  ::raise(signal_number);  // delivered when the handler returns
}

/// The set of every cleanup signal.
sigset_t cleanup_signal_set() {
  sigset_t set;
  ::sigemptyset(&set);
  for_each_cleanup_signal([&](int signal_number) { ::sigaddset(&set, signal_number); });
  return set;
}

/// The cleanup signals that can be held back: all but the fault signals.
sigset_t holdable_signal_set() {
  sigset_t set = cleanup_signal_set();
  for (const int signal_number : kFaultSignals) ::sigdelset(&set, signal_number);
  return set;
}

/// Whether `action` is the handler above.
bool is_cleanup_handler(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 &&
         action.sa_handler == &remove_pending_and_reraise;
}

/// Catches each cleanup signal that would end the program (SIG_DFL). A signal
/// the program ignores or handles itself is left as it is.
void install_cleanup_handler() {
  const sigset_t held_while_handling = cleanup_signal_set();
  for_each_cleanup_signal([&](int signal_number) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = &remove_pending_and_reraise;
    action.sa_mask = held_while_handling;
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
  });
}

/// Gives back to SIG_DFL each cleanup signal that is still caught above.
void uninstall_cleanup_handler() {
  for_each_cleanup_signal([](int signal_number) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0) return;
    if (!is_cleanup_handler(current)) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  });
}

/// Gives the slot `slot` back; called with the mutex held.
void release_slot(std::size_t slot) noexcept {
  signal_cleanup.pending[slot].state.store(NameState::kFree);
  signal_cleanup.claimed[slot] = false;
  if (--signal_cleanup.claimed_count == 0) uninstall_cleanup_handler();
}

}  // namespace

int register_signal_cleanup(int directory_fd, const std::string& name) {
  const int slot = reserve_signal_cleanup(directory_fd, name);
  if (slot < 0) return -1;
  confirm_signal_cleanup(slot);
  return slot;
}

int reserve_signal_cleanup(int directory_fd, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  std::lock_guard lock(signal_cleanup.mutex);
  for (std::size_t slot = 0; slot < kSignalCleanupSlots; ++slot) {
    if (signal_cleanup.claimed[slot]) continue;
    signal_cleanup.claimed[slot] = true;
    PendingName& pending = signal_cleanup.pending[slot];
    pending.directory_fd = directory_fd;
    std::memcpy(pending.name, name.c_str(), name.size() + 1);
    pending.maker = ::gettid();
    // Caught before the file can be made.
    if (signal_cleanup.claimed_count++ == 0) install_cleanup_handler();
    // Published before `ending` is read, as the handler sets `ending` before
    // it reads the slots: one of the two sees the other.
    pending.state.store(NameState::kMaking);
    if (signal_cleanup.ending.load()) {
      release_slot(slot);
      return kProgramEnding;
    }
    return static_cast<int>(slot);
  }
  return -1;
}

void confirm_signal_cleanup(int slot) noexcept {
  if (slot >= 0) signal_cleanup.pending[slot].state.store(NameState::kMade);
}

void unregister_signal_cleanup(int slot) noexcept {
  if (slot < 0) return;
  // A handler waiting for this slot's file goes on at once, whatever this
  // thread waits for here.
  signal_cleanup.pending[slot].state.store(NameState::kFree);
  std::lock_guard lock(signal_cleanup.mutex);
  release_slot(static_cast<std::size_t>(slot));
}

CleanupSignalsHeld::CleanupSignalsHeld() {
  const sigset_t set = holdable_signal_set();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

CleanupSignalsHeld::~CleanupSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace harvolin
