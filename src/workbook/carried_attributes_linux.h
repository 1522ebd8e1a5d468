#ifndef HARVOLIN_WORKBOOK_CARRIED_ATTRIBUTES_LINUX_H_
#define HARVOLIN_WORKBOOK_CARRIED_ATTRIBUTES_LINUX_H_

// What a replacement takes over from the file it replaces beyond the mode
// bits and owners: its POSIX access list and its user attributes (Linux).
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

/// Copies every extended attribute in the "user." namespace of the file at
/// `earlier` to the file `fd`. Returns 0 or the errno of the failure.
int carry_user_attributes(const char* earlier, int fd);

}  // namespace harvolin

#endif  // HARVOLIN_WORKBOOK_CARRIED_ATTRIBUTES_LINUX_H_
