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
/// Use: construct, write_header(), then for each cycle i = 1, 2, ... in order
/// begin_cycle_row(i) and write_cycle_row(i, tally), then save() once.
/// Every failure throws an exception whose message a user can act on.
class ResultSheet {
 public:
  /// The last row a worksheet can hold is 1,048,576, so at most this many
  /// cycle rows (rows 16 onwards) fit.
  static constexpr std::int64_t kMaxCycles = 1048576 - 15;

  /// A new workbook that save() will write to `target`.
  explicit ResultSheet(std::filesystem::path target);
  ~ResultSheet();
  ResultSheet(const ResultSheet&) = delete;
  ResultSheet& operator=(const ResultSheet&) = delete;

  /// Writes the header block: the board in A2:A11, the labels, `cycle` in M2,
  /// `kazu` in M3, `kazu` x 300 in M4 and the column headers of row 15.
  void write_header(std::int64_t cycle, std::int64_t kazu);

  /// Writes the cycle number `i` into column A of row 15 + i.
  void begin_cycle_row(std::int64_t i);

  /// Writes the rest of row 15 + i: the nine counts in B:J, the winnings in K,
  /// the cycle's profit in L and the running profit in M (red when negative).
  void write_cycle_row(std::int64_t i, const CycleTally& tally);

  /// Writes the workbook to a temporary file beside the target and renames it
  /// over the target, so an earlier file is replaced whole or left as it was.
  void save();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace harvolin

#endif  // HARVOLIN_WORKBOOK_RESULT_SHEET_H_
