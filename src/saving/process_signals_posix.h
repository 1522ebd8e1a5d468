#ifndef HARVOLIN_SAVING_PROCESS_SIGNALS_POSIX_H_
#define HARVOLIN_SAVING_PROCESS_SIGNALS_POSIX_H_

namespace harvolin {

/// Sets the program up, once where it starts and before any thread, so that
/// faults of its output end a write, not the program: a write beyond the
/// file-size limit fails with "File too large" (SIGXFSZ ignored), which the
/// save reports and cleans up after, and a write to a closed standard output
/// fails silently (SIGPIPE ignored) while the run goes on. Nothing to do on
/// systems without these signals.
void set_up_process_signals();

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_PROCESS_SIGNALS_POSIX_H_
