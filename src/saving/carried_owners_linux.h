#ifndef HARVOLIN_SAVING_CARRIED_OWNERS_LINUX_H_
#define HARVOLIN_SAVING_CARRIED_OWNERS_LINUX_H_

#include <sys/stat.h>

// What a replacement takes over from the file it replaces first: its owner,
// its group and its permission bits, as far as no one gains access by it.
// The access list and user attributes follow (carried_attributes_linux).
namespace harvolin {

/// The permission bits the new file `current` may have in place of the
/// earlier file `earlier`. They are the earlier ones, with set-user-ID,
/// set-group-ID and sticky bits left out so that no one gains privileges by a
/// save, and narrowed where the new file could not keep the earlier owner or
/// group. `own_access` (R_OK, W_OK, X_OK): what the user who saves could do
/// with the earlier file.
mode_t permissions_for(const struct stat& current, const struct stat& earlier, int own_access);

/// Gives the file `fd` the owner and group of `earlier` where the user may
/// set them (EPERM is no failure: the file is then the user's own, as any
/// new file). Sets `owner_and_group_kept`. Returns 0 or the errno of the
/// failure.
int keep_owner_and_group(int fd, const struct stat& earlier, bool& owner_and_group_kept);

/// Gives the file `fd` the owner and group of `earlier` where the user may,
/// then the permission bits of permissions_for(). Sets
/// `owner_and_group_kept`. Returns 0 or the errno of the failure.
int take_over_owners_and_bits(int fd, const struct stat& earlier, int own_access,
                              bool& owner_and_group_kept);

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_CARRIED_OWNERS_LINUX_H_
