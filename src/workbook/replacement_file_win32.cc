#include "workbook/replacement_file.h"

#include <windows.h>
#include <aclapi.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "workbook/system_message_win32.h"

// The new content goes into a hidden file beside the target whose deletion is
// pending from the start, so that the system removes it whenever the program
// ends without committing, killed or not. Commit flushes it, cancels the
// deletion and renames it over the target through its handle, in one step.
// The earlier file's attributes and access rights are put on the new file
// first; ReplaceFileW would carry them over too, but it needs the new file
// closed, and a closed file whose deletion is no longer pending would be left
// behind by a program killed at that moment.
namespace harvolin {
namespace {

/// How many unique names are tried before giving up.
constexpr int kNameAttempts = 100;
/// The characters of the unique end of a temporary name.
constexpr std::wstring_view kNameCharacters =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
/// How many of them end a temporary name.
constexpr std::size_t kUniqueLength = 6;
/// The longest name of a file in a folder, in UTF-16 units.
constexpr std::size_t kMaxNameLength = 255;
/// The attributes an earlier file passes on to the new one.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

/// Closes a handle when it goes.
struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
/// An open handle of ours; empty for none.
using Handle = std::unique_ptr<void, HandleCloser>;

/// Frees what the security functions allocate.
struct LocalFreer {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

/// `handle` as this program holds it, or empty for INVALID_HANDLE_VALUE.
Handle adopt(HANDLE handle) {
  return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

/// A new temporary name for the file `name`: ".<name>.XXXXXX" with a random
/// XXXXXX, `name` cut short where the whole would be too long for a name.
std::wstring temporary_name_for(const std::wstring& name, std::mt19937_64& generator) {
  constexpr std::size_t kDecoration = 2 + kUniqueLength;  // two dots, XXXXXX
  std::wstring result = L".";
  result += name.substr(0, kMaxNameLength - kDecoration);
  result += L'.';
  for (std::size_t i = 0; i < kUniqueLength; ++i) {
    result += kNameCharacters[generator() % kNameCharacters.size()];
  }
  return result;
}

/// A generator of names no other process is likely to draw at the same time.
std::mt19937_64 name_generator() {
  LARGE_INTEGER counter{};
  ::QueryPerformanceCounter(&counter);
  std::seed_seq seed{static_cast<unsigned>(counter.QuadPart),
                     static_cast<unsigned>(counter.QuadPart >> 32),
                     static_cast<unsigned>(::GetCurrentProcessId()),
                     static_cast<unsigned>(::GetTickCount64())};
  return std::mt19937_64(seed);
}

/// Marks the open file `file` for deletion when its last handle closes, or
/// clears the mark. Returns 0 or the system's error.
DWORD set_delete_pending(HANDLE file, bool pending) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = pending ? TRUE : FALSE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition)
             ? 0
             : ::GetLastError();
}

/// Gives the open file `file` the attributes `attributes`. Returns 0 or the
/// system's error.
DWORD set_attributes(HANDLE file, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // zero times: left as they are
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)
             ? 0
             : ::GetLastError();
}

/// Renames the open file `file` to `target` (a whole path), replacing a file
/// of that name. Returns 0 or the system's error.
DWORD rename_over(HANDLE file, const std::wstring& target) {
  const std::size_t name_bytes = target.size() * sizeof(wchar_t);
  std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(rename->FileName, target.data(), name_bytes);
  return ::SetFileInformationByHandle(file, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size()))
             ? 0
             : ::GetLastError();
}

/// The whole path of the open file `file`, with the links and junctions on
/// the way followed as the system followed them to open it; empty when the
/// system cannot tell.
std::wstring final_path_of(HANDLE file) {
  const DWORD size = ::GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED);
  if (size == 0) return {};
  std::wstring path(size, L'\0');
  const DWORD length =
      ::GetFinalPathNameByHandleW(file, path.data(), size, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= size) return {};
  path.resize(length);
  return path;
}

/// The access rights of an earlier file: its DACL and whether it inherits.
struct AccessRights {
  std::unique_ptr<void, LocalFreer> descriptor;  ///< owns `dacl`
  PACL dacl = nullptr;
  bool is_protected = false;  ///< the DACL takes nothing from the folder
};

}  // namespace

/// The open handles and names of a replacement on Windows.
class ReplacementFile::Impl {
 public:
  /// See ReplacementFile's constructor.
  Impl(std::filesystem::path target, ReplacementFileOptions options);
  /// Discards the file unless it has been committed.
  ~Impl() { discard(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  /// The new content's handle; -1 after commit or discard.
  NativeFile handle() const {
    return file_ ? reinterpret_cast<NativeFile>(file_.get()) : NativeFile{-1};
  }
  /// See ReplacementFile::commit.
  void commit();
  /// See ReplacementFile::discard.
  void discard() noexcept;

 private:
  /// Throws the failure to save with the system's reason for `error`.
  [[noreturn]] void fail(DWORD error) const;
  /// Throws the failure to save with `reason`.
  [[noreturn]] void fail(std::string_view reason) const;
  /// Throws the failure to save a target that is a folder.
  [[noreturn]] void fail_directory() const;
  /// Opens the earlier file of the target's name, if there is one, as a save
  /// over it would, and reads what the new file takes over from it; throws
  /// when it may not be replaced (a folder, read-only, or in use).
  void check_earlier_file();
  /// Creates file_ as a hidden file of a fresh name beside the target, its
  /// deletion pending. Throws when the folder takes no new file.
  void create_temporary();
  /// Gives file_ the earlier file's access rights.
  void take_over_access_rights();
  /// Discards everything, then throws the failure for `error`.
  [[noreturn]] void fail_commit(DWORD error);

  std::filesystem::path target_;        ///< as given, for messages
  std::wstring whole_target_;           ///< the whole path of the file replaced
  Handle file_;                         ///< the new content
  std::wstring temporary_;              ///< its whole path
  std::optional<DWORD> earlier_attributes_;  ///< the earlier file's, if one
  AccessRights earlier_rights_;         ///< the earlier file's, if one
  bool pending_ = false;                ///< neither committed nor discarded
};

ReplacementFile::Impl::Impl(std::filesystem::path target, ReplacementFileOptions)
    : target_(std::move(target)) {
  const std::filesystem::path name = target_.filename();
  if (name.empty() || name == "." || name == "..") fail_directory();
  std::error_code error;
  whole_target_ = std::filesystem::absolute(target_, error).wstring();
  if (error) fail(std::string_view(error.message()));
  try {
    check_earlier_file();
    create_temporary();
    if (earlier_rights_.dacl != nullptr) take_over_access_rights();
  } catch (...) {
    discard();
    throw;
  }
  pending_ = true;
}

void ReplacementFile::Impl::fail(DWORD error) const {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    fail("the file is in use by another program");
  }
  fail(std::string_view(system_message(error)));
}

void ReplacementFile::Impl::fail(std::string_view reason) const {
  throw std::runtime_error(failure_message(target_, reason));
}

void ReplacementFile::Impl::fail_directory() const {
  fail(std::string_view(std::generic_category().message(EISDIR)));
}

void ReplacementFile::Impl::check_earlier_file() {
  const DWORD attributes = ::GetFileAttributesW(whole_target_.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return;
    fail(error);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) fail_directory();
  if (attributes & FILE_ATTRIBUTE_READONLY) fail("the file is read-only");
  // Opened as the save will replace it, while others may read and write it
  // as well: a program that holds it open without sharing refuses this now,
  // before anything is computed.
  const Handle earlier = adopt(::CreateFileW(
      whole_target_.c_str(), GENERIC_WRITE | DELETE | READ_CONTROL,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!earlier) fail(::GetLastError());
  // A target that is a link stays one: the file it leads to is replaced,
  // found where the system's own following of the link found it.
  if (std::wstring final_path = final_path_of(earlier.get()); !final_path.empty()) {
    whole_target_ = std::move(final_path);
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(earlier.get(), &information)) fail(::GetLastError());
  earlier_attributes_ = information.dwFileAttributes & kKeptAttributes;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  const DWORD error = ::GetSecurityInfo(earlier.get(), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                        nullptr, &descriptor);
  if (error != ERROR_SUCCESS) fail(error);
  earlier_rights_.descriptor.reset(descriptor);
  earlier_rights_.dacl = dacl;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (::GetSecurityDescriptorControl(descriptor, &control, &revision)) {
    earlier_rights_.is_protected = (control & SE_DACL_PROTECTED) != 0;
  }
}

void ReplacementFile::Impl::create_temporary() {
  const std::filesystem::path whole(whole_target_);
  const std::wstring name = whole.filename().wstring();
  std::mt19937_64 generator = name_generator();
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < kNameAttempts && !file_; ++attempt) {
    const std::wstring candidate =
        (whole.parent_path() / temporary_name_for(name, generator)).wstring();
    file_ = adopt(::CreateFileW(candidate.c_str(), GENERIC_WRITE | DELETE | READ_CONTROL |
                                                       WRITE_DAC,
                                0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (file_) {
      temporary_ = candidate;
    } else {
      error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) fail(error);
    }
  }
  if (!file_) fail(error);
  // From here on the system removes the file when the program ends, in
  // whatever way, without committing it.
  if (const DWORD pending = set_delete_pending(file_.get(), true); pending != 0) {
    fail(pending);
  }
}

void ReplacementFile::Impl::take_over_access_rights() {
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION | (earlier_rights_.is_protected
                                       ? PROTECTED_DACL_SECURITY_INFORMATION
                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
  const DWORD error = ::SetSecurityInfo(file_.get(), SE_FILE_OBJECT, what, nullptr, nullptr,
                                        earlier_rights_.dacl, nullptr);
  if (error != ERROR_SUCCESS) fail(error);
}

void ReplacementFile::Impl::commit() {
  if (!pending_) {
    throw std::logic_error("The replacement for \"" + target_.string() +
                           "\" has already been committed or discarded");
  }
  if (!::FlushFileBuffers(file_.get())) fail_commit(::GetLastError());
  const DWORD attributes = earlier_attributes_.value_or(FILE_ATTRIBUTE_ARCHIVE);
  if (const DWORD error = set_attributes(file_.get(), attributes); error != 0) {
    fail_commit(error);
  }
  // What became a folder since is left alone (a rename would only be denied).
  const DWORD now = ::GetFileAttributesW(whole_target_.c_str());
  if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY)) {
    discard();
    fail_directory();
  }
  if (const DWORD error = set_delete_pending(file_.get(), false); error != 0) {
    fail_commit(error);
  }
  if (const DWORD error = rename_over(file_.get(), whole_target_); error != 0) {
    fail_commit(error);
  }
  pending_ = false;
  file_.reset();
}

void ReplacementFile::Impl::fail_commit(DWORD error) {
  discard();
  fail(error);
}

void ReplacementFile::Impl::discard() noexcept {
  pending_ = false;
  if (!file_) return;
  // Removed as its handle closes; by its name should the mark not take.
  const bool removed_on_close = set_delete_pending(file_.get(), true) == 0;
  file_.reset();
  if (!removed_on_close) ::DeleteFileW(temporary_.c_str());
}

ReplacementFile::ReplacementFile(std::filesystem::path target, ReplacementFileOptions options)
    : impl_(std::make_unique<Impl>(std::move(target), options)) {}

ReplacementFile::~ReplacementFile() = default;

NativeFile ReplacementFile::native_file() const { return impl_->handle(); }

ReplacementFile::Route ReplacementFile::route() const { return Route::kNamed; }

void ReplacementFile::commit() { impl_->commit(); }

void ReplacementFile::discard() noexcept { impl_->discard(); }

}  // namespace harvolin
