#ifndef HARVOLIN_SAVING_CARRIED_ATTRIBUTES_LINUX_H_
#define HARVOLIN_SAVING_CARRIED_ATTRIBUTES_LINUX_H_

// What a replacement takes over from the file it replaces beyond the mode
// bits and owners: its POSIX access list and its user attributes (Linux);
// and what a new file gets where there was none.
#include <sys/types.h>

namespace harvolin {

/// Gives the new file `fd` the access list of the earlier file at `earlier`
/// (a path the system opens, such as /proc/self/fd/N), so that the same
/// users and groups may use it, and no one else; an access list the new file
/// inherited from its directory is taken away. `owner_and_group_kept`: false
/// when `fd` has another owner or group than the earlier file; an extended
/// list is then refused (EPERM), as its owner and group entries would apply
/// to others. Call after the mode bits are set. Returns 0, or the errno of
/// the failure (ENOTSUP where the filesystem keeps no access list that the
/// earlier file has).
int carry_access_list(const char* earlier, int fd, bool owner_and_group_kept);

/// Whether carry_access_list(earlier, fd, owner_and_group_kept) would be
/// refused for the access list the earlier file at `earlier` has now: 0 when
/// it would not, EPERM for an extended list while the owner or group cannot
/// be kept, or the errno of reading the list.
int check_access_list(const char* earlier, bool owner_and_group_kept);

/// Copies every extended attribute in the "user." namespace of the file at
/// `earlier` to the file `fd`. Returns 0 or the errno of the failure.
int carry_user_attributes(const char* earlier, int fd);

/// Gives the file `fd`, made private, the access a file the program makes in
/// the directory at `directory` with the mode 0666 gets from the system: the
/// directory's default access list with no class allowed to execute, or,
/// where the directory has none, `mode_without_default` (0666 less the umask;
/// a default list takes the umask's place). An access list `fd` inherited
/// from a default list removed since is taken away. Returns 0 or the errno of
/// the failure.
int give_access_of_new_file(const char* directory, int fd, mode_t mode_without_default);

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_CARRIED_ATTRIBUTES_LINUX_H_
