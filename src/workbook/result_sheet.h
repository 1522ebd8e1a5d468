#ifndef HARVOLIN_WORKBOOK_RESULT_SHEET_H_
#define HARVOLIN_WORKBOOK_RESULT_SHEET_H_

#include <cstdint>
#include <filesystem>
#include <memory>

#include "simulation/cycle_tally.h"

namespace harvolin {

/// The run's workbook: one worksheet "Result" with the header block and one
/// row per cycle, streamed into the file as it is written, so memory does not
/// grow with the number of cycles. The running profit of column M is carried
/// by the sheet from the row above.
///
/// Use: construct, write_header(), append_cycle() once per cycle in order,
/// then save() once. The caller keeps the run within kMaxCycles cycles and
/// a cost per cycle that fits (check_run_size()). An earlier file at the
/// target is replaced only by save(); a sheet dropped before, or a failure on
/// the way, leaves it as it was and nothing else behind. Every failure throws
/// an exception whose message a user can act on.
class ResultSheet {
 public:
  /// A new workbook that save() will put in place of `target`. Throws
  /// SaveFailure when `target` cannot be saved (no regular file,
  /// read-only, in a missing directory: see ReplacementFile), before anything
  /// is computed.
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

  /// Completes the workbook and puts it in place of the target in one step.
  void save();

  /// Whether the rows go straight into the earlier file, overwritten in
  /// place (its folder takes no new file), so that a run that fails leaves
  /// it incomplete; otherwise the earlier file stays as it was until save().
  bool overwrites_in_place() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace harvolin

#endif  // HARVOLIN_WORKBOOK_RESULT_SHEET_H_
