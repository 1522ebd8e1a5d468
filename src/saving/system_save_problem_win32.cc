/*
 * Sorts Windows error codes into the few kinds of problem a save distinguishes and supplies the
 * system's wording; refusal_of() joins the two into one SaveRefusal.
 */
#include "saving/system_save_problem.h"

#include <windows.h>

#include "saving/system_message_win32.h"

namespace harvolin {
namespace {

/// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers do not declare.
constexpr unsigned long kDiskQuotaExceeded = 1295;

}  // namespace

SaveProblem save_problem_of(unsigned long error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded: return SaveProblem::kDiskFull;
    case ERROR_FILE_TOO_LARGE: return SaveProblem::kFileTooLarge;
    // These three mean the file is open elsewhere, partly locked or mapped into memory.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return SaveProblem::kInUse;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return SaveProblem::kNoPermission;
    // Unlisted codes lose only their kind: system_reason() still words them.
    default: return SaveProblem::kOther;
  }
}

std::string system_reason(unsigned long error) { return system_message(error); }

}  // namespace harvolin
