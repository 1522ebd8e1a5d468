#ifndef HARVOLIN_SAVING_TEMPORARY_NAME_POSIX_H_
#define HARVOLIN_SAVING_TEMPORARY_NAME_POSIX_H_

#include <functional>
#include <random>
#include <string_view>

// The temporary names of the save (temporary_name) on POSIX systems: while a
// save has such a file it holds an exclusive lock (flock) on it, so a file of
// that shape nobody holds is what a save ended by a crash (SIGKILL, a power
// loss) left; the next save of the same target removes it.
namespace harvolin {

/// A generator of the random part of temporary names, seeded from the
/// system's entropy or, where it has none yet, from the clock (any variety
/// will do, as a taken name is tried again).
std::mt19937_64 temporary_name_generator();

/// Marks the new file `fd` as held by a live save until every descriptor of
/// its open file is closed; waits for a cleanup that looks at the file at
/// that moment. Returns 0 or the errno of the failure (a filesystem without
/// locks), which leaves the file protected by its age alone.
int hold_temporary_file(int fd) noexcept;

/// Called with the folder and the name of each leftover found abandoned,
/// before it is removed: for tests, to put another file in its place then.
using LeftoverCheckedHook = std::function<void(int directory_fd, const char* name)>;

/// Removes from the directory `directory_fd` the files with a temporary name
/// for `target_name` that earlier saves ended by a crash left: regular files
/// of the user who saves, held by no save (see hold_temporary_file), and not
/// modified for a minute (so that a save whose lock the filesystem does not
/// show is left alone too). Only the file checked is removed, never another
/// one renamed to its name meanwhile: the name is moved to a fresh one drawn
/// from `names` and removed there, where it is checked again. Any other
/// file, and one that cannot be removed, is left alone, silently.
void remove_leftover_temporaries(int directory_fd, std::string_view target_name,
                                 std::mt19937_64& names,
                                 const LeftoverCheckedHook& once_checked = {}) noexcept;

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_TEMPORARY_NAME_POSIX_H_
