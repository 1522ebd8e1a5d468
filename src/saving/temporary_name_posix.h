#ifndef HARVOLIN_SAVING_TEMPORARY_NAME_POSIX_H_
#define HARVOLIN_SAVING_TEMPORARY_NAME_POSIX_H_

#include <string>
#include <string_view>

// The hidden names a save on POSIX systems gives its new content beside the
// target: ".<target name>.XXXXXX.harvolin-tmp", XXXXXX drawn at random. While
// a save has such a file it holds an exclusive lock (flock) on it, so a file
// of that shape nobody holds is what a save ended by a crash (SIGKILL, a
// power loss) left; the next save of the same target removes it.
namespace harvolin {

/// A fresh temporary name for the target `target_name` (a name, not a path),
/// `target_name` cut short where the whole would be too long for a name.
std::string temporary_name_for(std::string_view target_name);

/// Whether `candidate` is a name temporary_name_for() makes for `target_name`.
bool is_temporary_name_for(std::string_view candidate, std::string_view target_name);

/// Marks the new file `fd` as held by a live save until every descriptor of
/// its open file is closed; waits for a cleanup that looks at the file at
/// that moment. Returns 0 or the errno of the failure (a filesystem without
/// locks), which leaves the file protected by its age alone.
int hold_temporary_file(int fd) noexcept;

/// Removes from the directory `directory_fd` the files with a temporary name
/// for `target_name` that earlier saves ended by a crash left: regular files
/// of the user who saves, held by no save (see hold_temporary_file), and not
/// modified for a minute (so that a save whose lock the filesystem does not
/// show is left alone too). Any other file, and one that cannot be removed,
/// is left alone, silently.
void remove_leftover_temporaries(int directory_fd, std::string_view target_name) noexcept;

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_TEMPORARY_NAME_POSIX_H_
