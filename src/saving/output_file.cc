/*
 * Latches the first failed write or fail() call, which leaves as the SaveFailure the subclass
 * words.
 */
#include "saving/output_file.h"

#include <stdexcept>

namespace harvolin {

void OutputFile::write_at(std::uint64_t offset, std::string_view bytes) {
  if (failed_) throw std::logic_error("Cannot write to a file whose writing has failed");
  // A std::logic_error from the subclass is not caught, so it leaves failed_ unset.
  try {
    write_bytes_at(offset, bytes);
  } catch (const SaveRefusal& refusal) {
    fail(refusal.problem(), refusal.what());
  } catch (const std::runtime_error& error) {
    fail(SaveProblem::kOther, error.what());
  }
}

void OutputFile::fail(SaveProblem problem, std::string_view reason) {
  failed_ = true;
  throw failure_for(problem, reason);
}

}  // namespace harvolin
