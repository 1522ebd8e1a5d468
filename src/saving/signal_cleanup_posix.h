#ifndef HARVOLIN_SAVING_SIGNAL_CLEANUP_POSIX_H_
#define HARVOLIN_SAVING_SIGNAL_CLEANUP_POSIX_H_

#include <signal.h>

#include <cstddef>
#include <string>

namespace harvolin {

/// How many names can be registered at once; beyond that a file is still
/// removed on every ordinary path, only not when a signal ends the program.
constexpr std::size_t kSignalCleanupSlots = 16;

/// Registers the file `name` in the directory `directory_fd` for removal when
/// a signal ends the program: any whose default action ends it (SIGINT,
/// SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGABRT, the real-time signals
/// and the others), the faults SIGSEGV, SIGBUS, SIGFPE and SIGILL included.
/// A signal the program ignores or handles itself is left to it; a caught
/// one still ends the program as it would have, once the files are removed.
/// Returns the registration's slot, or -1 when every slot is taken or the
/// name is too long. Thread-safe. Whichever thread a signal is taken by, the
/// files are removed.
int register_signal_cleanup(int directory_fd, const std::string& name);

/// What reserve_signal_cleanup() answers while a signal ends the program.
constexpr int kProgramEnding = -2;

/// Registers, as register_signal_cleanup() does, the file `name` that this
/// thread is about to make, so that no moment passes between its making and
/// its registration: until confirm_signal_cleanup() or
/// unregister_signal_cleanup(), a signal that another thread takes waits for
/// the file to be made or given up before it removes the registered files.
/// This thread holds the signals back meanwhile (CleanupSignalsHeld). Returns
/// the slot; -1 when every slot is taken or the name is too long (the file is
/// then made unregistered); kProgramEnding when a signal is already ending
/// the program, which removes no file made after it: then make none.
int reserve_signal_cleanup(int directory_fd, const std::string& name);

/// The file of the reserved `slot` (-1: none) has been made: a signal removes
/// it from now on. Lock-free.
void confirm_signal_cleanup(int slot) noexcept;

/// Forgets the registration or reservation `slot` (-1: none): a signal
/// waiting for its file waits no more. Thread-safe.
void unregister_signal_cleanup(int slot) noexcept;

/// Holds the signals of register_signal_cleanup() back from this thread while
/// it lives, so that a file is made and registered before one of them can end
/// the program. The fault signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
/// SIGSYS), which the program raises itself and which cannot wait, are not
/// held.
class CleanupSignalsHeld {
 public:
  CleanupSignalsHeld();
  ~CleanupSignalsHeld();
  CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
  CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

 private:
  sigset_t previous_;  ///< the thread's signal mask before
};

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_SIGNAL_CLEANUP_POSIX_H_
