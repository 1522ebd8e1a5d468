#ifndef HARVOLIN_WORKBOOK_ROW_DEFLATE_H_
#define HARVOLIN_WORKBOOK_ROW_DEFLATE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "workbook/deflate_block_writer.h"
#include "workbook/deflate_encoder.h"

namespace harvolin {

/// A deflate encoder for text made of rows that repeat each other's shape,
/// as the rows of a worksheet do: each row's cells carry the same tags and
/// the same references as the row before, but for a digit or two, so the
/// same place in the previous row is where a cell finds its longest copy.
///
/// It looks for copies only where such text has them, a few places a step:
/// - at the distances it copied from last (a row's length, which stays the
///   same from cell to cell as long as the values keep their widths);
/// - at the place where the same text came after the same context, digits
///   counted as one: "r=\"D1269" + digit in one row leads to the same cell of
///   the row before, even after the widths of values have shifted the rows
///   against each other;
/// - at the last place the next four bytes began a step (the cell before).
/// Each copy is weighed by the bits it saves after the cost of its length
/// and distance, and a copy gives way to a literal when the copy from the
/// next byte saves at least as much (lazy matching), unless it is a long
/// copy from the last distance. Where a copy stops at one byte and runs on
/// long after it, the byte goes out as a literal and the copy goes on,
/// without a search. Blocks of kBlockSize input bytes are written with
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
  static constexpr std::size_t kBlockSize = 256 * 1024;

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
  /// The table of places by their next four bytes: 2^kPlaceBits entries.
  static constexpr int kPlaceBits = 15;
  /// The table of places by their context: 2^kContextBits entries.
  static constexpr int kContextBits = 16;

  /// A copy found for a place, with the bits it saves.
  struct Copy {
    std::uint32_t length = 0;  ///< 0 for none
    std::uint32_t distance = 0;
    std::int32_t saving = 0;
  };

  /// What a search for a copy looks at.
  enum class Search : std::uint8_t {
    kEverywhere,    ///< the recent distances and both tables
    kAheadOfACopy,  ///< one byte after a copy found: not the table of places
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

  /// Finds the steps of the block held and writes it.
  void encode_block(bool final);
  /// Keeps the last kWindowSize bytes as the window of the next block.
  void slide_window();

  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t block_start_ = 0;  ///< where the block being filled starts
  std::size_t filled_ = 0;       ///< how much of buffer_ holds input
  std::unique_ptr<DeflateToken[]> tokens_;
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
  DeflateBlockWriter writer_;
  bool started_ = false;
};

}  // namespace harvolin

#endif  // HARVOLIN_WORKBOOK_ROW_DEFLATE_H_
