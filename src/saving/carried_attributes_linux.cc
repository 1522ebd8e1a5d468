#include "saving/carried_attributes_linux.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace harvolin {
namespace {

/// Frees an access list of libacl.
struct AccessListFree {
  void operator()(void* list) const { ::acl_free(list); }
};
/// An access list read or made by libacl, freed with it.
using AccessList = std::unique_ptr<struct __acl_ext, AccessListFree>;

/// The prefix of the attributes that belong to the file's users.
constexpr std::string_view kUserNamespace = "user.";

/// Whether `list` holds more than the owner, group and other entries
/// (false also when it cannot be told, as libacl then reports an error too).
bool is_extended(const AccessList& list) { return ::acl_equiv_mode(list.get(), nullptr) == 1; }

/// Whether `error` says that the filesystem keeps no access lists.
bool is_unsupported(int error) { return error == ENOTSUP || error == ENOSYS; }

/// The names of the extended attributes of the file at `path`, each ended by
/// a NUL byte. Returns 0 (an empty list where the filesystem keeps none) or
/// the errno of the failure.
int attribute_names(const char* path, std::vector<char>& names) {
  for (;;) {
    const ssize_t size = ::listxattr(path, nullptr, 0);
    if (size < 0) return is_unsupported(errno) ? 0 : errno;
    names.resize(static_cast<std::size_t>(size));
    if (size == 0) return 0;
    const ssize_t listed = ::listxattr(path, names.data(), names.size());
    if (listed >= 0) {
      names.resize(static_cast<std::size_t>(listed));
      return 0;
    }
    if (errno != ERANGE) return errno;  // ERANGE: the list grew meanwhile
  }
}

/// Copies the attribute `name` of the file at `path` to the file `fd`.
/// Returns 0 or the errno of the failure.
int copy_attribute(const char* path, const char* name, int fd) {
  std::vector<char> value;
  for (;;) {
    const ssize_t size = ::getxattr(path, name, nullptr, 0);
    if (size < 0) return errno == ENODATA ? 0 : errno;  // ENODATA: removed meanwhile
    value.resize(static_cast<std::size_t>(size));
    const ssize_t read = ::getxattr(path, name, value.data(), value.size());
    if (read >= 0) {
      value.resize(static_cast<std::size_t>(read));
      break;
    }
    if (errno != ERANGE) return errno;
  }
  return ::fsetxattr(fd, name, value.data(), value.size(), 0) == 0 ? 0 : errno;
}

/// Takes away the access list `fd` has beyond its mode bits, as one
/// inherited from a directory's default list. Returns 0 or the errno.
int drop_extended_list(int fd) {
  const AccessList current_list(::acl_get_fd(fd));
  if (!current_list) return is_unsupported(errno) ? 0 : errno;
  if (!is_extended(current_list)) return 0;  // the mode bits say it all
  struct stat status {};
  if (::fstat(fd, &status) != 0) return errno;
  const AccessList plain(::acl_from_mode(status.st_mode));
  if (!plain) return errno;
  return ::acl_set_fd(fd, plain.get()) == 0 ? 0 : errno;
}

/// Whether `list` has a mask entry.
bool has_mask(const AccessList& list) {
  acl_entry_t entry = nullptr;
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(list.get(), which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    if (::acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK) return true;
  }
  return false;
}

/// Narrows the default list `list` as the system does for a file made with
/// the mode 0666: the owner, others, and the mask (the group where there is
/// no mask) lose execute. Returns 0 or the errno.
int narrow_for_new_file(const AccessList& list) {
  const acl_tag_t group_class = has_mask(list) ? ACL_MASK : ACL_GROUP_OBJ;
  acl_entry_t entry = nullptr;
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(list.get(), which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    if (::acl_get_tag_type(entry, &tag) != 0) return errno;
    if (tag != ACL_USER_OBJ && tag != ACL_OTHER && tag != group_class) continue;
    acl_permset_t permissions = nullptr;
    if (::acl_get_permset(entry, &permissions) != 0 ||
        ::acl_delete_perm(permissions, ACL_EXECUTE) != 0 ||
        ::acl_set_permset(entry, permissions) != 0) {
      return errno;
    }
  }
  return 0;
}

}  // namespace

int check_access_list(const char* earlier, bool owner_and_group_kept) {
  const AccessList earlier_list(::acl_get_file(earlier, ACL_TYPE_ACCESS));
  if (!earlier_list) return is_unsupported(errno) ? 0 : errno;
  return is_extended(earlier_list) && !owner_and_group_kept ? EPERM : 0;
}

int give_access_of_new_file(const char* directory, int fd, mode_t mode_without_default) {
  const AccessList defaults(::acl_get_file(directory, ACL_TYPE_DEFAULT));
  if (!defaults && !is_unsupported(errno)) return errno;
  if (defaults && ::acl_entries(defaults.get()) > 0) {
    if (const int error = narrow_for_new_file(defaults); error != 0) return error;
    return ::acl_set_fd(fd, defaults.get()) == 0 ? 0 : errno;
  }
  if (::fchmod(fd, mode_without_default) != 0) return errno;
  return drop_extended_list(fd);
}

int carry_access_list(const char* earlier, int fd, bool owner_and_group_kept) {
  const AccessList earlier_list(::acl_get_file(earlier, ACL_TYPE_ACCESS));
  if (!earlier_list) return is_unsupported(errno) ? 0 : errno;
  if (is_extended(earlier_list)) {
    if (!owner_and_group_kept) return EPERM;
    return ::acl_set_fd(fd, earlier_list.get()) == 0 ? 0 : errno;
  }
  // One inherited from the directory: replaced by the list of the mode bits.
  return drop_extended_list(fd);
}

int carry_user_attributes(const char* earlier, int fd) {
  std::vector<char> names;
  if (const int error = attribute_names(earlier, names); error != 0) return error;
  for (std::size_t start = 0; start < names.size();) {
    const char* name = names.data() + start;
    const std::string_view view(name);
    start += view.size() + 1;
    if (!view.starts_with(kUserNamespace)) continue;
    if (const int error = copy_attribute(earlier, name, fd); error != 0) return error;
  }
  return 0;
}

}  // namespace harvolin
