#include "saving/signal_cleanup_posix.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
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

/// One name the signal handler is to remove.
struct PendingName {
  std::atomic<bool> ready{false};  ///< directory_fd and name are complete
  int directory_fd = -1;
  char name[NAME_MAX + 1] = {};
};

/// The named files not yet committed or discarded. A signal handler can reach
/// no object, so this is module-level static: the one such state here. It is
/// constant-initialized (no constructor runs) and of fixed size (a handler
/// may not allocate).
struct SignalCleanup {
  std::mutex mutex;  ///< guards all but the handler's reads of `pending`
  std::array<bool, kSignalCleanupSlots> claimed{};
  std::size_t claimed_count = 0;
  std::array<PendingName, kSignalCleanupSlots> pending{};
};

constinit SignalCleanup signal_cleanup;

/// The handler: removes every registered file, then ends the program with the
/// signal's default action, as it would have ended without the handler (a
/// core dump included). Uses async-signal-safe calls only, so it serves the
/// fault signals too. A fault signal raised here again, while it is held
/// back, ends the program at once.
void remove_pending_and_reraise(int signal_number) {
  for (PendingName& pending : signal_cleanup.pending) {
    if (pending.ready.load(std::memory_order_acquire)) {
      ::unlinkat(pending.directory_fd, pending.name, 0);
    }
  }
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

}  // namespace

int register_signal_cleanup(int directory_fd, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  std::lock_guard lock(signal_cleanup.mutex);
  for (std::size_t slot = 0; slot < kSignalCleanupSlots; ++slot) {
    if (signal_cleanup.claimed[slot]) continue;
    signal_cleanup.claimed[slot] = true;
    PendingName& pending = signal_cleanup.pending[slot];
    pending.directory_fd = directory_fd;
    std::memcpy(pending.name, name.c_str(), name.size() + 1);
    pending.ready.store(true, std::memory_order_release);
    if (signal_cleanup.claimed_count++ == 0) install_cleanup_handler();
    return static_cast<int>(slot);
  }
  return -1;
}

void unregister_signal_cleanup(int slot) noexcept {
  if (slot < 0) return;
  std::lock_guard lock(signal_cleanup.mutex);
  signal_cleanup.pending[slot].ready.store(false, std::memory_order_release);
  signal_cleanup.claimed[slot] = false;
  if (--signal_cleanup.claimed_count == 0) uninstall_cleanup_handler();
}

CleanupSignalsHeld::CleanupSignalsHeld() {
  const sigset_t set = holdable_signal_set();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

CleanupSignalsHeld::~CleanupSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace harvolin
