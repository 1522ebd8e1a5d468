#ifndef HARVOLIN_SAVING_SYSTEM_SAVE_PROBLEM_H_
#define HARVOLIN_SAVING_SYSTEM_SAVE_PROBLEM_H_

#include <string>

#include "saving/save_failure.h"

namespace harvolin {

/// The problem a system's error code `error` (errno on POSIX systems,
/// GetLastError() on Windows) is to a save: the disk full, no permission,
/// and so on; SaveProblem::kOther for the rest. One per system.
SaveProblem save_problem_of(unsigned long error);

/// The system's words for `error`. One per system.
std::string system_reason(unsigned long error);

/// The refusal of a save for the system's error `error`.
inline SaveRefusal refusal_of(unsigned long error) {
  return SaveRefusal(save_problem_of(error), system_reason(error));
}

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_SYSTEM_SAVE_PROBLEM_H_
