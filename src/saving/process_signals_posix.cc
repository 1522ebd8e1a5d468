/*
 * Ignores two signals process-wide, so that such writes return an error instead.
 */
#include "saving/process_signals_posix.h"

#include <signal.h>

namespace harvolin {

void set_up_process_signals() {
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace harvolin
