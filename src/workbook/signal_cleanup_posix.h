#ifndef HARVOLIN_WORKBOOK_SIGNAL_CLEANUP_POSIX_H_
#define HARVOLIN_WORKBOOK_SIGNAL_CLEANUP_POSIX_H_

#include <signal.h>

#include <cstddef>
#include <string>

namespace harvolin {

/// How many names can be registered at once; beyond that a file is still
/// removed on every ordinary path, only not when a signal ends the program.
constexpr std::size_t kSignalCleanupSlots = 16;

/// Registers the file `name` in the directory `directory_fd` for removal when
/// SIGINT, SIGTERM or SIGHUP ends the program (a signal the program ignores
/// or handles itself is left to it). Returns the registration's slot, or -1
/// when every slot is taken or the name is too long. Thread-safe.
int register_signal_cleanup(int directory_fd, const std::string& name);

/// Forgets the registration `slot` (-1: none). Thread-safe.
void unregister_signal_cleanup(int slot) noexcept;

/// Holds SIGINT, SIGTERM and SIGHUP back from this thread while it lives, so
/// that a file is made and registered before one of them can end the program.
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

#endif  // HARVOLIN_WORKBOOK_SIGNAL_CLEANUP_POSIX_H_
