#include "saving/access_rights_win32.h"

#include <windows.h>
#include <aclapi.h>

#include <memory>
#include <string>
#include <vector>

namespace harvolin {
namespace {

/// Closes a handle when it goes.
struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

/// Frees what the security functions allocate.
struct LocalFreer {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

/// Reads the information `what` of the current process's token into `into`.
/// Returns 0 or the system's error.
DWORD read_token(TOKEN_INFORMATION_CLASS what, std::vector<unsigned char>& into) {
  HANDLE opened = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened)) return ::GetLastError();
  const Handle token(opened);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), what, nullptr, 0, &size);
  if (size == 0) return ::GetLastError();
  into.resize(size);
  return ::GetTokenInformation(token.get(), what, into.data(), size, &size) ? 0
                                                                             : ::GetLastError();
}

/// Whether the DACL `dacl` passes anything on to the files made under it.
bool passes_on_to_files(PACL dacl) {
  if (dacl == nullptr) return false;
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* ace = nullptr;
    if (::GetAce(dacl, index, &ace) &&
        (static_cast<ACE_HEADER*>(ace)->AceFlags & OBJECT_INHERIT_ACE)) {
      return true;
    }
  }
  return false;
}

/// Gives `file` the ACEs `dacl` (nullptr: none at all, which lets everyone
/// in) followed by what its folder passes on. Returns 0 or the system's error.
DWORD set_inheriting_dacl(HANDLE file, PACL dacl) {
  return ::SetSecurityInfo(file, SE_FILE_OBJECT,
                           DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                           nullptr, nullptr, dacl, nullptr);
}

}  // namespace

OwnerOnlySecurity::OwnerOnlySecurity() {
  error_ = read_token(TokenUser, user_);
  if (error_ != 0) return;
  const PSID user = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
  acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(user));
  const PACL acl = reinterpret_cast<PACL>(acl_.data());
  const bool built =
      ::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
      ::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user) &&
      ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
      ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
      ::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  if (!built) {
    error_ = ::GetLastError();
    return;
  }
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = &descriptor_;
  attributes_.bInheritHandle = FALSE;
}

DWORD AccessRights::read(HANDLE file) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  const DWORD error = ::GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, &dacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return error;
  descriptor_.reset(descriptor);
  dacl_ = dacl;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  is_protected_ = ::GetSecurityDescriptorControl(descriptor, &control, &revision) &&
                  (control & SE_DACL_PROTECTED) != 0;
  return 0;
}

DWORD AccessRights::apply_to(HANDLE file) const {
  if (!is_protected_) return set_inheriting_dacl(file, dacl_);
  return ::SetSecurityInfo(file, SE_FILE_OBJECT,
                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                           nullptr, nullptr, dacl_, nullptr);
}

DWORD inherit_access_rights(HANDLE file, const std::wstring& folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL folder_dacl = nullptr;
  const DWORD error = ::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                              &folder_dacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return error;
  const std::unique_ptr<void, LocalFreer> owned(descriptor);
  if (passes_on_to_files(folder_dacl)) {
    // Nothing of its own: all it gets is what the folder passes on.
    ACL empty{};
    if (!::InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return ::GetLastError();
    return set_inheriting_dacl(file, &empty);
  }
  // A folder that passes nothing on leaves a new file the user's default.
  std::vector<unsigned char> default_dacl;
  if (const DWORD token_error = read_token(TokenDefaultDacl, default_dacl); token_error != 0) {
    return token_error;
  }
  return set_inheriting_dacl(file,
                             reinterpret_cast<TOKEN_DEFAULT_DACL*>(default_dacl.data())->DefaultDacl);
}

}  // namespace harvolin
