#include "saving/replacement_file.h"

#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "saving/access_rights_win32.h"
#include "saving/handle_rename_win32.h"
#include "saving/system_message_win32.h"
#include "saving/system_replacement.h"
#include "saving/system_save_problem.h"
#include "saving/temporary_name.h"
#include "saving/temporary_name_win32.h"
#include "text/wide_text_win32.h"

// The new content goes into a hidden file beside the target whose deletion is
// pending from the start, so that the system removes it whenever the program
// ends without committing, killed or not; until commit only its owner may
// open it. Commit flushes it, gives it the attributes and access rights the
// earlier file has at that moment (or what the folder gives a new file),
// cancels the deletion and renames it over the target through its handle, in
// one step. ReplaceFileW would carry attributes and rights over too, but it
// needs the new file closed, and a closed file whose deletion is no longer
// pending would be left behind by a program killed at that moment. A program
// killed between cancelling the deletion and the rename leaves its file
// after all; the next save of the same target removes it.
namespace harvolin {
namespace {

/// The attributes an earlier file passes on to the new one.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
/// The reason given whenever another program holds the target.
constexpr std::string_view kInUse =
    "the file is in use by another program; close it there and press Calculation again";
/// The reason given for a target with the read-only attribute.
constexpr std::string_view kReadOnly = "the file is read-only";

/// Closes a handle when it goes.
struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
/// An open handle of ours; empty for none.
using Handle = std::unique_ptr<void, HandleCloser>;

/// `handle` as this program holds it, or empty for INVALID_HANDLE_VALUE.
Handle adopt(HANDLE handle) {
  return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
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

/// What the new file takes over from the earlier one at the swap.
struct EarlierFile {
  DWORD attributes = 0;  ///< of kKeptAttributes
  AccessRights rights;
};

/// The open handles and names of a replacement on Windows.
class Win32Replacement final : public SystemReplacement {
 public:
  /// See ReplacementFile's constructor; throws SaveRefusal.
  explicit Win32Replacement(const std::filesystem::path& target);
  ~Win32Replacement() override { (void)drop(); }
  Win32Replacement(const Win32Replacement&) = delete;
  Win32Replacement& operator=(const Win32Replacement&) = delete;

  NativeFile native_file() const override {
    return file_ ? reinterpret_cast<NativeFile>(file_.get()) : NativeFile{-1};
  }
  ReplacementFile::Route route() const override { return ReplacementFile::Route::kNamed; }
  void flush_and_swap() override;
  std::optional<LeftFile> drop() noexcept override;

 private:
  /// Throws the refusal with the system's reason for `error`.
  [[noreturn]] void fail(DWORD error) const;
  /// Throws the refusal with `reason`, which is `problem`.
  [[noreturn]] void fail(SaveProblem problem, std::string_view reason) const;
  /// Throws the refusal of a target that is a folder.
  [[noreturn]] void fail_folder() const;
  /// Throws the refusal of a rename over the target refused with `error`,
  /// saying so when another program holds the target.
  [[noreturn]] void fail_swap(DWORD error) const;
  /// Sets whole_target_ to the whole path of `target`.
  void find_whole_target(const std::filesystem::path& target);
  /// The attributes of the file of the target's name, or none when there is
  /// no such file; throws when it is one that may not be replaced (a folder,
  /// or read-only).
  std::optional<DWORD> replaceable_attributes() const;
  /// Opens the earlier file of the target's name, if there is one, with the
  /// access and sharing the swap needs of it, and follows a link to the file
  /// it leads to; throws when it may not be replaced (a folder, read-only, or
  /// held by a program that does not share its deletion). Returns whether
  /// there is one.
  bool check_earlier_file();
  /// Throws when a program holds the earlier file open at all, which the
  /// swap by the older rules does not get past.
  void check_earlier_file_unheld() const;
  /// Creates file_ as a hidden file of a fresh name beside the target, open
  /// to its owner alone, its deletion pending, and sets posix_renames_.
  /// Throws when the folder takes no new file.
  void create_temporary();
  /// A whole path of a fresh temporary name beside the target.
  std::wstring fresh_temporary_path(std::mt19937_64& generator) const;
  /// What the earlier file passes on now, or none when there is no earlier
  /// file; throws when it may not be replaced or cannot be read.
  std::optional<EarlierFile> read_earlier_file() const;
  /// Whether another program's open handle keeps the target from being
  /// replaced.
  bool target_is_held() const;

  std::wstring whole_target_;     ///< the whole path of the file replaced
  Handle file_;                   ///< the new content
  std::wstring temporary_;        ///< its whole path
  bool posix_renames_ = false;    ///< whether its folder renames by POSIX rules
};

Win32Replacement::Win32Replacement(const std::filesystem::path& target) {
  const std::filesystem::path name = target.filename();
  if (name.empty() || name == "." || name == "..") fail_folder();
  find_whole_target(target);
  try {
    const bool has_earlier = check_earlier_file();
    const std::filesystem::path whole(whole_target_);
    remove_leftover_temporaries(whole.parent_path(), whole.filename().wstring());
    create_temporary();
    if (has_earlier && !posix_renames_) check_earlier_file_unheld();
  } catch (...) {
    (void)drop();
    throw;
  }
}

void Win32Replacement::fail(DWORD error) const {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    fail(SaveProblem::kInUse, kInUse);
  }
  throw refusal_of(error);
}

void Win32Replacement::fail(SaveProblem problem, std::string_view reason) const {
  throw SaveRefusal(problem, std::string(reason));
}

void Win32Replacement::fail_folder() const {
  fail(SaveProblem::kFolder, "it is a folder, not a file");
}

void Win32Replacement::fail_swap(DWORD error) const {
  if (error == ERROR_ACCESS_DENIED && target_is_held()) fail(SaveProblem::kInUse, kInUse);
  fail(error);
}

void Win32Replacement::find_whole_target(const std::filesystem::path& target) {
  const std::wstring given = target.wstring();
  const DWORD size = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (size == 0) fail(::GetLastError());
  whole_target_.assign(size, L'\0');
  const DWORD length = ::GetFullPathNameW(given.c_str(), size, whole_target_.data(), nullptr);
  if (length == 0 || length >= size) fail(::GetLastError());
  whole_target_.resize(length);
}

std::optional<DWORD> Win32Replacement::replaceable_attributes() const {
  const DWORD attributes = ::GetFileAttributesW(whole_target_.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
    fail(error);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) fail_folder();
  if (attributes & FILE_ATTRIBUTE_READONLY) fail(SaveProblem::kReadOnly, kReadOnly);
  return attributes;
}

bool Win32Replacement::check_earlier_file() {
  if (!replaceable_attributes()) return false;
  // Opened with what the swap asks of it: its deletion (the rename removes
  // it), and its attributes and access rights (taken over), while others
  // may go on reading and writing it. A program that holds it open without
  // sharing its deletion refuses this now, before anything is computed, as
  // it would refuse the swap.
  const Handle earlier = adopt(::CreateFileW(
      whole_target_.c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!earlier) fail(::GetLastError());
  // A target that is a link stays one: the file it leads to is replaced,
  // found where the system's own following of the link found it.
  if (std::wstring final_path = final_path_of(earlier.get()); !final_path.empty()) {
    whole_target_ = std::move(final_path);
  }
  return true;
}

void Win32Replacement::check_earlier_file_unheld() const {
  // Shared with no one: refused while any other handle reads, writes or
  // deletes it, whatever that handle shares.
  const Handle alone = adopt(::CreateFileW(whole_target_.c_str(), DELETE, 0, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (alone) return;
  const DWORD error = ::GetLastError();
  if (error != ERROR_FILE_NOT_FOUND) fail(error);  // removed meanwhile: nothing holds it
}

std::wstring Win32Replacement::fresh_temporary_path(std::mt19937_64& generator) const {
  const std::filesystem::path whole(whole_target_);
  return (whole.parent_path() / temporary_name_for(whole.filename().wstring(), generator))
      .wstring();
}

void Win32Replacement::create_temporary() {
  OwnerOnlySecurity private_to_owner;
  if (private_to_owner.error() != 0) fail(private_to_owner.error());
  std::mt19937_64 generator = temporary_name_generator();
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && !file_; ++attempt) {
    const std::wstring candidate = fresh_temporary_path(generator);
    file_ = adopt(::CreateFileW(candidate.c_str(),
                                GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC, 0,
                                private_to_owner.attributes(), CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (file_) {
      temporary_ = candidate;
    } else {
      error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) fail(error);
    }
  }
  if (!file_) fail(error);
  // Moved to another fresh name by POSIX rules, which tells whether the
  // swap will have them; a folder without them keeps the file where it is.
  const std::wstring moved = fresh_temporary_path(generator);
  posix_renames_ = rename_by_posix_rules(file_.get(), moved) == 0;
  if (posix_renames_) temporary_ = moved;
  // From here on the system removes the file when the program ends, in
  // whatever way, without committing it.
  if (const DWORD pending = set_delete_pending(file_.get(), true); pending != 0) {
    fail(pending);
  }
}

std::optional<EarlierFile> Win32Replacement::read_earlier_file() const {
  if (!replaceable_attributes()) return std::nullopt;
  const Handle earlier = adopt(::CreateFileW(
      whole_target_.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!earlier) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;  // just removed
    fail(error);
  }
  EarlierFile file;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(earlier.get(), &information)) fail(::GetLastError());
  file.attributes = information.dwFileAttributes & kKeptAttributes;
  if (const DWORD error = file.rights.read(earlier.get()); error != 0) fail(error);
  return file;
}

void Win32Replacement::flush_and_swap() {
  if (!::FlushFileBuffers(file_.get())) fail(::GetLastError());
  // Read now, not when the run began: what was changed meanwhile counts.
  const std::optional<EarlierFile> earlier = read_earlier_file();
  const DWORD attributes = earlier ? earlier->attributes : FILE_ATTRIBUTE_ARCHIVE;
  if (const DWORD error = set_attributes(file_.get(), attributes); error != 0) fail(error);
  const DWORD rights_error =
      earlier ? earlier->rights.apply_to(file_.get())
              : inherit_access_rights(file_.get(),
                                      std::filesystem::path(whole_target_).parent_path().wstring());
  if (rights_error != 0) fail(rights_error);
  if (const DWORD error = set_delete_pending(file_.get(), false); error != 0) fail(error);
  if (const DWORD error = rename_over(file_.get(), whole_target_); error != 0) fail_swap(error);
  file_.reset();  // the target's own file now, no longer ours to drop
}

bool Win32Replacement::target_is_held() const {
  // The rename was refused although this program may delete the target: an
  // open handle elsewhere stands in the way (or one that shares nothing).
  const Handle probe = adopt(::CreateFileW(
      whole_target_.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return probe || ::GetLastError() == ERROR_SHARING_VIOLATION;
}

std::optional<LeftFile> Win32Replacement::drop() noexcept {
  if (!file_) return std::nullopt;
  // Removed as its handle closes; by its name should the mark not take.
  const bool removed_on_close = set_delete_pending(file_.get(), true) == 0;
  file_.reset();
  if (removed_on_close || ::DeleteFileW(temporary_.c_str())) return std::nullopt;
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
  return LeftFile{utf8_from_wide(temporary_), system_message(error)};
}

}  // namespace

std::unique_ptr<SystemReplacement> open_system_replacement(const std::filesystem::path& target) {
  return std::make_unique<Win32Replacement>(target);
}

}  // namespace harvolin
