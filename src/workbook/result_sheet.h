#ifndef HARVOLIN_WORKBOOK_RESULT_SHEET_H_
#define HARVOLIN_WORKBOOK_RESULT_SHEET_H_

#include <cstdint>
#include <filesystem>
#include <memory>

#include "simulation/cycle_tally.h"

namespace harvolin {

/// The run's workbook: one worksheet "Result" with the header block and one
/// row per cycle, kept in order so rows stream to disk as they are written
/// (memory does not grow with the number of cycles). The running profit of
/// column M is carried by the sheet from the row above.
///
/// Use: construct, write_header(), append_cycle() once per cycle in order,
/// then save() once. The caller keeps the run within kMaxCycles cycles and
/// a cost per cycle that fits (check_run_size()). Every failure throws an
/// exception whose message a user can act on.
class ResultSheet {
 public:
  /// A new workbook that save() will write to `target`.
  explicit ResultSheet(std::filesystem::path target);
  ~ResultSheet();
  ResultSheet(const ResultSheet&) = delete;
  ResultSheet& operator=(const ResultSheet&) = delete;

  /// Writes the header block: the board in A2:A11, the labels, `cycle` in M2,
  /// `kazu` in M3, `kazu` x 300 in M4 and the column headers of row 15.
  void write_header(std::int64_t cycle, std::int64_t kazu);

  /// Writes the row of the next cycle i (1 for the first call, then 2, ...)
  /// as row 15 + i: i in A, the nine counts in B:J, the winnings in K, the
  /// cycle's profit in L and the running profit in M (red when negative).
  void append_cycle(const CycleTally& tally);

  /// Writes the workbook to a temporary file beside the target and renames it
  /// over the target, so an earlier file is replaced whole or left as it was.
  void save();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace harvolin

#endif  // HARVOLIN_WORKBOOK_RESULT_SHEET_H_
