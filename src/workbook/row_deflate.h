#ifndef HARVOLIN_WORKBOOK_ROW_DEFLATE_H_
#define HARVOLIN_WORKBOOK_ROW_DEFLATE_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "deflate/record_deflate.h"
#include "deflate/record_rule.h"

namespace harvolin {

/// The rows of a worksheet as records of one shape: each row's cells carry
/// the same tags and the same references as the row before, but for a digit
/// or two, so the same place in the previous row is where a cell finds its
/// longest copy.
///
/// Each row ("<row ") is walked beside the row before: where their bytes
/// agree, they go out as one copy from the previous row (running on over
/// the rows' ends); where they differ, the walk finds its place again after
/// the stretch that differs: a differing digit of a number of the same
/// width, a number of another width, or markup up to the next tag. Only
/// there, where a value or a cell reference differs from the previous
/// row's, does it look for a copy elsewhere (RecordDeflate::search()):
/// - at the distances it copied from last;
/// - at the place where the same text came after the same context, digits
///   counted as one: a value found whole in an older row of the same column;
/// - where the stretch is no single digit of a cell reference, at the last
///   place the next four bytes began a search (the cell before, whose value
///   a cell may repeat).
/// Such a copy is taken when it covers more than the walk would with its
/// literals and the copy after them.
class SheetRowRule final : public RecordRule {
 public:
  void start() override;
  std::size_t next_record_start(const std::uint8_t* data, std::size_t from,
                                std::size_t end) const override;
  std::size_t record_mark_size() const override;
  AlikeBytes alike_in_context() const override;
  std::size_t follow_previous_record(RecordDeflate& encoder, std::size_t at, std::size_t end,
                                     std::size_t distance) override;

 private:
  /// The most bytes of different markup spelled out while following rows:
  /// past them, the text is taken to have left the rows' shape.
  static constexpr std::size_t kMaxSpelledOut = 64;
  /// A column whose values differ from row to row and are found nowhere
  /// else, as a running total's, has its searches given up after this many
  /// found nothing in a row, but for one in kRetryEvery.
  static constexpr std::uint32_t kGiveUpAfter = 64;
  static constexpr std::uint32_t kRetryEvery = 64;

  /// Whether to search for a copy at a cell reference of `column` (1 to 26,
  /// by its last letter) whose value differs: not after kGiveUpAfter
  /// searches in a row found nothing there, but for one in kRetryEvery.
  bool worth_searching(std::uint8_t column);
  /// Counts a search made there: whether it `found` a copy worth taking.
  void note_search(std::uint8_t column, bool found);

  /// Per column of a cell reference (1 to 26, by its last letter), how many
  /// searches there in a row found nothing.
  std::array<std::uint32_t, 27> fruitless_searches_{};
};

/// The deflate encoder of a worksheet's text: RecordDeflate told the rows
/// by a SheetRowRule. Any text gives a correct stream; a sheet's rows give
/// a small one fast.
class RowDeflate final : public RecordDeflate {
 public:
  RowDeflate();
};

}  // namespace harvolin

#endif  // HARVOLIN_WORKBOOK_ROW_DEFLATE_H_
