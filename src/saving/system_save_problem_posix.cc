#include "saving/system_save_problem.h"

#include <cerrno>
#include <system_error>

namespace harvolin {

SaveProblem save_problem_of(unsigned long error) {
  switch (static_cast<int>(error)) {
    case ENOSPC:
    case EDQUOT: return SaveProblem::kDiskFull;
    case EFBIG: return SaveProblem::kFileTooLarge;
    case EACCES:
    case EPERM: return SaveProblem::kNoPermission;
    case EISDIR: return SaveProblem::kFolder;
    case ETXTBSY: return SaveProblem::kInUse;
    default: return SaveProblem::kOther;
  }
}

std::string system_reason(unsigned long error) {
  // The program's own words where the system's name another kind of thing
  // than the user sees ("Is a directory").
  if (error == EISDIR) return "it is a folder, not a file";
  return std::generic_category().message(static_cast<int>(error));
}

}  // namespace harvolin
