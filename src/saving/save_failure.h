#ifndef HARVOLIN_SAVING_SAVE_FAILURE_H_
#define HARVOLIN_SAVING_SAVE_FAILURE_H_

#include <stdexcept>
#include <string>
#include <utility>

namespace harvolin {

/// What kept a file from being saved, told apart wherever the user has to
/// do something else about it.
enum class SaveProblem {
  kInUse,             ///< another program holds the file open
  kReadOnly,          ///< the file is marked read-only
  kFolder,            ///< the name is a folder's
  kNotRegularFile,    ///< the name is a FIFO's, a socket's or a device's
  kNoPermission,      ///< the system denies the user the access
  kOthersFile,        ///< another user's file in a folder where only owners replace files
  kAppendOnlyFolder,  ///< the folder is marked append-only
  kImmutableFile,     ///< the file is marked immutable
  kAppendOnlyFile,    ///< the file is marked append-only
  kDiskFull,          ///< no space is left (or the user's quota is used up)
  kFileTooLarge,      ///< the file outgrew a limit on its size
  kFolderGone,        ///< the file's folder is no longer there
  kChangedMeanwhile,  ///< the file was moved or replaced while it was being opened
  kOther,             ///< anything else; the system's words tell what
};

/// Why a system's part of a save cannot go on, in the system's words
/// ("Permission denied", "the file is read-only"), with the problem it is;
/// ReplacementFile names the target.
class SaveRefusal : public std::runtime_error {
 public:
  SaveRefusal(SaveProblem problem, const std::string& reason)
      : std::runtime_error(reason), problem_(problem) {}
  SaveProblem problem() const { return problem_; }

 private:
  SaveProblem problem_;
};

/// A file that could not be saved, as the run reports it: what() is the
/// whole English message ('Cannot save "<target>": <reason>...'), and the
/// parts are kept for those who word it otherwise.
class SaveFailure : public std::runtime_error {
 public:
  /// The parts of a failed save.
  struct Parts {
    Parts(SaveProblem problem, std::string target, std::string reason)
        : problem(problem), target(std::move(target)), reason(std::move(reason)) {}

    SaveProblem problem;
    std::string target;           ///< the file, UTF-8, as the save was given it
    std::string reason;           ///< the system's words, or the program's
    bool earlier_incomplete = false;  ///< the earlier file was overwritten in place
    std::string unfinished_file;  ///< a file the save could not remove; empty if none
  };

  SaveFailure(Parts parts, const std::string& message)
      : std::runtime_error(message), parts_(std::move(parts)) {}

  const Parts& parts() const { return parts_; }

 private:
  Parts parts_;
};

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_SAVE_FAILURE_H_
