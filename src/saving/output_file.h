#ifndef HARVOLIN_SAVING_OUTPUT_FILE_H_
#define HARVOLIN_SAVING_OUTPUT_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "saving/save_failure.h"

namespace harvolin {

/// A file being written, as those who fill it see it: bytes written at an
/// offset, and failures worded for the file where they happen. The first
/// failure ends the file: every later write throws std::logic_error.
class OutputFile {
 public:
  OutputFile() = default;
  virtual ~OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Writes every byte of `bytes` from `offset` on; the file's own position
  /// is not used. Throws SaveFailure, whose message names the file and the
  /// system's reason, when the system refuses a write.
  void write_at(std::uint64_t offset, std::string_view bytes);

  /// Ends the file for `reason` (a limit its writer met, in a user's words),
  /// which is `problem`: throws SaveFailure, worded as a failed write is.
  [[noreturn]] void fail(SaveProblem problem, std::string_view reason);

  /// Whether a write has failed, or fail() ended the file.
  bool failed() const { return failed_; }

 protected:
  /// Writes every byte of `bytes` from `offset` on; throws SaveRefusal (or
  /// another std::runtime_error) whose message is the system's reason ("No
  /// space left on device").
  virtual void write_bytes_at(std::uint64_t offset, std::string_view bytes) = 0;
  /// The failure of this file for `reason`, which is `problem`.
  virtual SaveFailure failure_for(SaveProblem problem, std::string_view reason) const = 0;

 private:
  bool failed_ = false;
};

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_OUTPUT_FILE_H_
