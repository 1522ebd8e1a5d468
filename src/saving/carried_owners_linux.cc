#include "saving/carried_owners_linux.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace harvolin {

// The rule: each class of users of the new file gets no more than every
// class of the earlier file its members may have belonged to. With the
// owner kept and the group kept, the classes are the same. With another
// group, its members may have been the earlier group's or others, and the
// earlier group's members now count among others: the new group and others
// get no more than the earlier group and others both had. With another
// owner (the user who saves, the one user of that class), that owner gets
// what `own_access` says, and the earlier owner now counts in the new group
// or among others: these get no more than the earlier owner had. So no one
// may use the new file who could not use the earlier one.
mode_t permissions_for(const struct stat& current, const struct stat& earlier, int own_access) {
  const mode_t mode = earlier.st_mode & 0777;
  mode_t owner = (mode >> 6) & 07;
  mode_t group = (mode >> 3) & 07;
  mode_t others = mode & 07;
  if (current.st_gid != earlier.st_gid) {
    group &= others;
    others = group;
  }
  if (current.st_uid != earlier.st_uid) {
    mode_t own = 0;
    if (own_access & R_OK) own |= 04;
    if (own_access & W_OK) own |= 02;
    if (own_access & X_OK) own |= 01;
    group &= owner;
    others &= owner;
    owner = own;
  }
  return (owner << 6) | (group << 3) | others;
}

int keep_owner_and_group(int fd, const struct stat& earlier, bool& owner_and_group_kept) {
  struct stat current {};
  if (::fstat(fd, &current) != 0) return errno;
  if (current.st_gid != earlier.st_gid &&
      ::fchown(fd, static_cast<uid_t>(-1), earlier.st_gid) != 0 && errno != EPERM) {
    return errno;
  }
  if (current.st_uid != earlier.st_uid &&
      ::fchown(fd, earlier.st_uid, static_cast<gid_t>(-1)) != 0 && errno != EPERM) {
    return errno;
  }
  if (::fstat(fd, &current) != 0) return errno;
  owner_and_group_kept = current.st_uid == earlier.st_uid && current.st_gid == earlier.st_gid;
  return 0;
}

int take_over_owners_and_bits(int fd, const struct stat& earlier, int own_access,
                              bool& owner_and_group_kept) {
  if (const int error = keep_owner_and_group(fd, earlier, owner_and_group_kept); error != 0) {
    return error;
  }
  struct stat current {};
  if (::fstat(fd, &current) != 0) return errno;
  if (::fchmod(fd, permissions_for(current, earlier, own_access)) != 0) return errno;
  return 0;
}

}  // namespace harvolin
