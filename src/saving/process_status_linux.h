#ifndef HARVOLIN_SAVING_PROCESS_STATUS_LINUX_H_
#define HARVOLIN_SAVING_PROCESS_STATUS_LINUX_H_

#include <sys/types.h>

// What the save asks of the process itself, read from /proc/self/status where
// Linux tells it there.
namespace harvolin {

/// Whether the program may replace other users' files in a sticky
/// directory: it has CAP_FOWNER (root has, unless its capabilities were
/// dropped). Where /proc cannot tell, root is taken to have it.
bool may_replace_others_files();

/// The umask, read without changing it where /proc tells it (Linux 4.7 on).
/// Elsewhere it is set to 077 and back: a file another thread makes meanwhile
/// is then at most more private than it would have been.
mode_t current_umask();

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_PROCESS_STATUS_LINUX_H_
