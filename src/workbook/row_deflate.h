#ifndef HARVOLIN_WORKBOOK_ROW_DEFLATE_H_
#define HARVOLIN_WORKBOOK_ROW_DEFLATE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "workbook/deflate_block_writer.h"
#include "workbook/deflate_encoder.h"
#include "workbook/deflate_tokens.h"

namespace harvolin {

/// A deflate encoder for text made of rows that repeat each other's shape,
/// as the rows of a worksheet do: each row's cells carry the same tags and
/// the same references as the row before, but for a digit or two, so the
/// same place in the previous row is where a cell finds its longest copy.
///
/// Each row ("<row ") is walked beside the row before: where their bytes
/// agree, they go out as one copy from the previous row (running on over
/// the rows' ends); where they differ, the walk finds its place again after
/// the stretch that differs: a differing digit of a number of the same
/// width, a number of another width, or markup up to the next tag. Only
/// there, where a value or a cell reference differs from the previous
/// row's, does it look for a copy elsewhere, a few places:
/// - at the distances it copied from last;
/// - at the place where the same text came after the same context, digits
///   counted as one: a value found whole in an older row of the same column;
/// - where the stretch is no single digit of a cell reference, at the last
///   place the next four bytes began a search (the cell before, whose value
///   a cell may repeat).
/// Such a copy is taken when it covers more than the walk would with its
/// literals and the copy after them. Text before the first row, or that
/// leaves the rows' shape, is matched by the same search at every step,
/// with lazy matching. Blocks of kBlockSize input bytes are written with
/// Huffman codes of their own.
///
/// Any input gives a standard deflate stream that every inflater reads back
/// byte for byte: random bytes, long runs of one byte, lines longer than
/// the window. Its memory is fixed (the 32 KiB window, one block of input,
/// its steps and the two tables of places), whatever the input's size, and
/// its output depends on the bytes alone, not on the pieces they come in.
class RowDeflate final : public DeflateEncoder {
 public:
  /// How far back copies reach: deflate's window.
  static constexpr std::size_t kWindowSize = 32 * 1024;
  /// How many input bytes make a block: the first block holds kWindowSize
  /// bytes more, as there is no window yet to keep.
  static constexpr std::size_t kBlockSize = 512 * 1024;

  RowDeflate();
  ~RowDeflate() override;
  RowDeflate(const RowDeflate&) = delete;
  RowDeflate& operator=(const RowDeflate&) = delete;

  void start(DeflateSink& sink) override;
  void compress(std::string_view data) override;
  void finish() override;

 private:
  /// The buffer: the window, then the block being filled.
  static constexpr std::size_t kBufferSize = kWindowSize + kBlockSize;
  /// The recent distances tried first.
  static constexpr std::size_t kRecentDistances = 3;
  /// A copy from the last distance at least this long is taken at once: a
  /// literal first and a copy from the next byte hardly ever saves more.
  /// So is one that long after a copy from the same distance and one byte.
  static constexpr std::uint32_t kLongRecentCopy = 24;
  /// No place in the buffer.
  static constexpr std::size_t kNoPlace = ~std::size_t{0};
  /// The most bytes of different markup spelled out while following rows:
  /// past them, the text is taken to have left the rows' shape.
  static constexpr std::size_t kMaxSpelledOut = 64;
  /// A column whose values differ from row to row and are found nowhere
  /// else, as a running total's, has its searches given up after this many
  /// found nothing in a row, but for one in kRetryEvery.
  static constexpr std::uint32_t kGiveUpAfter = 64;
  static constexpr std::uint32_t kRetryEvery = 64;
  /// The table of places by their next four bytes: 2^kPlaceBits entries.
  static constexpr int kPlaceBits = 13;
  /// The table of places by their context: 2^kContextBits entries.
  static constexpr int kContextBits = 14;

  /// A copy found for a place, with the bits it saves.
  struct Copy {
    std::uint32_t length = 0;  ///< 0 for none
    std::uint32_t distance = 0;
    std::int32_t saving = 0;
  };

  /// What a search for a copy looks at.
  enum class Search : std::uint8_t {
    kEverywhere,  ///< the recent distances and both tables
    /// Not the table of places: one byte after a copy found, or at a cell
    /// reference, whose last place is the previous cell's reference: a copy
    /// from there costs more than the walk along the previous row.
    kNotByPlace,
  };

  /// The best copy for the bytes from `at` on, reading no further than
  /// `end`, looked for as `search` says; notes `at` in the tables of places.
  Copy find_copy(std::size_t at, std::size_t end, Search search = Search::kEverywhere);
  /// Makes the copy of `length` bytes from `distance` back the best when it
  /// saves more.
  static void consider(Copy& best, std::uint32_t length, std::uint32_t distance);
  /// Measures and considers the copy from `distance` back for the bytes at
  /// `here`, reading at most `limit`, unless it cannot beat the best.
  static void consider_found(Copy& best, const std::uint8_t* here, std::size_t limit,
                             std::uint32_t distance);
  /// How long the copy from `distance` back runs from the byte after `at`,
  /// when it runs kLongRecentCopy bytes or more; else 0.
  std::size_t resumed_copy_length(std::size_t at, std::size_t end, std::uint32_t distance) const;
  /// Puts `distance` first among the recent distances.
  void remember_distance(std::uint32_t distance);

  /// Whether to search for a copy at a cell reference of `column` (1 to 26,
  /// by its last letter) whose value differs: not after kGiveUpAfter
  /// searches in a row found nothing there, but for one in kRetryEvery.
  bool worth_searching(std::uint8_t column);
  /// Counts a search made there: whether it `found` a copy worth taking.
  void note_search(std::uint8_t column, bool found);
  /// Notes `at` in the tables of places, as a search there would.
  void note_place(std::size_t at);
  /// Encodes the bytes from `at` to `end` with the copies the tables of
  /// places and the recent distances find; returns `end`.
  std::size_t match_with_tables(std::size_t at, std::size_t end);
  /// Encodes the row from `at` to `end` as copies of the previous row, which
  /// began `distance` bytes before it, up to `end` or to where the text
  /// stops having the previous row's shape; returns where it stopped.
  std::size_t follow_previous_row(std::size_t at, std::size_t end, std::size_t distance);
  /// Finds the steps of the block held and writes it.
  void encode_block(bool final);
  /// Keeps the last kWindowSize bytes as the window of the next block.
  void slide_window();

  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t block_start_ = 0;  ///< where the block being filled starts
  std::size_t filled_ = 0;       ///< how much of buffer_ holds input
  DeflateTokens tokens_;  ///< the steps of the block found so far
  /// Where the last row began, or kNoPlace.
  std::size_t previous_row_ = kNoPlace;
  /// Where the search for the next row's start goes on: no row starts
  /// between the block's start and there.
  std::size_t row_search_from_ = 0;
  /// Per hash of four bytes, 1 + where they last began a step; 0 for none.
  std::unique_ptr<std::uint32_t[]> places_;
  /// Per hash of the eight bytes before a step (digits as one) and its first
  /// four, 1 + where that step began; 0 for none.
  std::unique_ptr<std::uint32_t[]> contexts_;
  std::array<std::uint32_t, kRecentDistances> recent_distances_{};
  /// How long the copy from each recent distance ran from the place before
  /// lengths_next_place_ (0 for none or not measured), while the distances
  /// stay; kNoPlace when no such place is known.
  std::array<std::uint32_t, kRecentDistances> recent_lengths_{};
  std::size_t lengths_next_place_ = kNoPlace;
  /// Per column of a cell reference (1 to 26, by its last letter), how many
  /// searches there in a row found nothing.
  std::array<std::uint32_t, 27> fruitless_searches_{};
  DeflateBlockWriter writer_;
  bool started_ = false;
};

}  // namespace harvolin

#endif  // HARVOLIN_WORKBOOK_ROW_DEFLATE_H_
