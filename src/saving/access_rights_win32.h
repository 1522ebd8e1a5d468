#ifndef HARVOLIN_SAVING_ACCESS_RIGHTS_WIN32_H_
#define HARVOLIN_SAVING_ACCESS_RIGHTS_WIN32_H_

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

// Who may open a file on Windows (its DACL), as the save sets it: private to
// the user while the new content is written, then the earlier file's, or what
// the folder gives a new file. Each call returns 0 or the system's error.
namespace harvolin {

/// Security attributes that give the current user alone all access to a new
/// file, protected from what its folder passes on.
class OwnerOnlySecurity {
 public:
  /// Builds them; error() says whether the system refused.
  OwnerOnlySecurity();
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  /// 0, or the system's error when they could not be built.
  DWORD error() const { return error_; }
  /// For CreateFileW; valid while this object lives.
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  std::vector<unsigned char> user_;  ///< the token's TOKEN_USER, holding the SID
  std::vector<unsigned char> acl_;   ///< the one ACE
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  DWORD error_ = 0;
};

/// The DACL of a file, and whether it takes nothing from its folder.
class AccessRights {
 public:
  /// Reads those of the open file `file` (opened with READ_CONTROL).
  DWORD read(HANDLE file);
  /// Gives them to the open file `file` (opened with WRITE_DAC): the ACEs it
  /// inherits come from its own folder.
  DWORD apply_to(HANDLE file) const;

 private:
  /// Frees what the security functions allocate.
  struct LocalFreer {
    void operator()(void* memory) const { ::LocalFree(memory); }
  };

  std::unique_ptr<void, LocalFreer> descriptor_;  ///< owns dacl_
  PACL dacl_ = nullptr;
  bool is_protected_ = false;
};

/// Gives the open file `file` (opened with WRITE_DAC) in `folder` the DACL a
/// new file made there by this user gets: what the folder passes on to files,
/// or the user's default when it passes on nothing.
DWORD inherit_access_rights(HANDLE file, const std::wstring& folder);

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_ACCESS_RIGHTS_WIN32_H_
