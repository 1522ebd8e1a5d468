#ifndef HARVOLIN_DEFLATE_RECORD_DEFLATE_H_
#define HARVOLIN_DEFLATE_RECORD_DEFLATE_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "deflate/context_fold.h"
#include "deflate/deflate_assert.h"
#include "deflate/deflate_block_writer.h"
#include "deflate/deflate_encoder.h"
#include "deflate/deflate_format.h"
#include "deflate/deflate_tokens.h"
#include "deflate/record_rule.h"

// The rules the encoder keeps. Each is checked by HARVOLIN_ASSERT where the
// build asks for checks (deflate_assert.h: Debug, the sanitizer and fuzz
// builds), or by static_assert where the numbers alone decide it.
//
// 1. A guess never reaches the output unmeasured. Every copy the encoder
//    writes is measured against the real bytes of its buffer before it is
//    taken (common_length()); the tables of places, the recent distances and
//    the rule's idea of where records begin only say where to look. A hash
//    collision, a stale place, a record start in the wrong place or a rule
//    that knows nothing cost size or speed, never a byte of the stream.
//    Checked: each copy added equals the bytes it stands for (add_copies()).
// 2. A copy reaches back at most deflate_format::kMaxDistance bytes and never
//    before the stream's first byte; its length is kMinMatchLength to
//    kMaxMatchLength (DeflateTokens::add_copy()).
// 3. Positions fit 32 bits: the buffer (window, block and slack) is far
//    below 4 GiB, so the tables keep 1 + a position in a std::uint32_t, 0
//    meaning none (static_assert on kBufferSize).
// 4. Never more steps than bytes: every step covers one byte at least, so a
//    block of n bytes has at most n steps and the step buffer of kBufferSize
//    never fills (DeflateTokens::add_copy(), add_literal()); the steps of a
//    block cover its bytes exactly, no more, no less (encode_block()).
// 5. One write of the bit writer holds at most BitWriter::kMaxPut (56) bits:
//    the 64-bit word it adds to keeps fewer than 8 bits between writes. The
//    longest piece, a copy, is deflate_format::kMaxCopyBits (48)
//    (static_assert in deflate_block_writer.cc, HARVOLIN_ASSERT in put()).
// 6. The word reads (load64(), common_length()) may read up to seven bytes
//    past what they look at: the buffer keeps kSlack zeroed bytes after the
//    input.
// 7. The output depends on the bytes alone, not on the pieces they are
//    handed over in, nor on anything else: the same input gives the same
//    stream on every system.
namespace harvolin {

/// What a RecordDeflate stream was encoded by, counted since start(): how
/// much the records' walk covered and how many searches of the tables it
/// left to do.
struct RecordDeflateStatistics {
  std::uint64_t bytes = 0;             ///< input bytes encoded
  std::uint64_t records_followed = 0;  ///< records walked beside the one before
  std::uint64_t bytes_followed = 0;    ///< bytes those walks encoded
  std::uint64_t searches = 0;          ///< searches of the tables, a step each
};

/// A deflate encoder for text made of records that repeat each other's
/// shape, told where a record begins and how to walk it by a RecordRule. Each
/// record is walked beside the record before, as the rule says, and the
/// text between records, or that leaves their shape, is matched by a search
/// at every step, with lazy matching. Blocks of kBlockSize input bytes are
/// written with Huffman codes of their own.
///
/// What each part buys, measured on the largest run's sheet (1,048,561 rows,
/// 430 MB; BM_SheetCompression/-1 in bench/workbook, CPU time, Release, on
/// a shared two-core machine, so the times are rough):
/// - the records' walk buys speed, not size: as RowDeflate walks the rows,
///   0.7 to 1.0 s for 48.01 MB; with no record start ever found, every byte
///   goes through the tables' search with lazy matching, 1.6 s for 47.65 MB,
///   0.7% smaller. RowDeflate's test counts the searches the walk saves, as
///   the output alone cannot tell a walk that never starts;
/// - the tables buy size: the searches a walk makes where its record differs
///   (a value found whole in an older record or the cell before) make the
///   stream 1.3% smaller (48.65 MB without them) for little time (0.73 s).
///
/// Any input gives a standard deflate stream that every inflater reads back
/// byte for byte: random bytes, long runs of one byte, records longer than
/// the window. Its memory is fixed (the window, one block of input, its
/// steps and the two tables of places), whatever the input's size.
class RecordDeflate : public DeflateEncoder {
 public:
  /// How far back copies reach: deflate's window.
  static constexpr std::size_t kWindowSize = deflate_format::kWindowSize;
  /// How many input bytes make a block: the first block holds kWindowSize
  /// bytes more, as there is no window yet to keep.
  static constexpr std::size_t kBlockSize = 512 * 1024;

  /// A copy found for a place, with the bits it saves.
  struct Copy {
    std::uint32_t length = 0;  ///< 0 for none
    std::uint32_t distance = 0;
    std::int32_t saving = 0;
  };

  /// What a search for a copy looks at.
  enum class Search : std::uint8_t {
    kEverywhere,  ///< the recent distances and both tables
    /// Not the table of places: one byte after a copy found, or where the
    /// last place of the same four bytes is known to cost more than the
    /// walk along the previous record.
    kNotByPlace,
  };

  /// An encoder whose records `rule` tells.
  explicit RecordDeflate(std::unique_ptr<RecordRule> rule);
  ~RecordDeflate() override;
  RecordDeflate(const RecordDeflate&) = delete;
  RecordDeflate& operator=(const RecordDeflate&) = delete;

  void start(DeflateSink& sink) override;
  void compress(std::string_view data) override;
  void finish() override;

  /// What the stream so far was encoded by.
  const RecordDeflateStatistics& statistics() const { return statistics_; }

  // What the rule's walk uses, between positions of the buffer it is given.

  /// The buffer: the window, then the block being encoded.
  const std::uint8_t* bytes() const { return buffer_.get(); }
  /// Spells out the `count` bytes from `at` on as literals.
  void add_literals(std::size_t at, std::size_t count) {
    tokens_.add_literals(buffer_.get() + at, count);
  }
  /// Copies the `length` (kMinMatchLength or more) bytes from `at` on from
  /// `distance` back, which must hold the same bytes.
  void add_copies(std::size_t at, std::size_t length, std::uint32_t distance) {
    if constexpr (kAssertionsOn) check_copy(at, length, distance);
    tokens_.add_copies(length, distance);
  }
  /// The distance of the last copy.
  std::uint32_t last_distance() const { return recent_distances_[0]; }
  /// Puts `distance` first among the recent distances.
  void remember_distance(std::uint32_t distance) {
    auto found = std::find(recent_distances_.begin(), recent_distances_.end(), distance);
    if (found == recent_distances_.end()) --found;
    std::copy_backward(recent_distances_.begin(), found, found + 1);
    recent_distances_[0] = distance;
    lengths_next_place_ = kNoPlace;
  }
  /// The best copy for the bytes from `at` on, reading no further than
  /// `end`, looked for as `search` says; notes `at` in the tables of places.
  Copy search(std::size_t at, std::size_t end, Search search);
  /// Notes `at` in the tables of places, as a search there would.
  void note_place(std::size_t at);

 private:
  /// The buffer: the window, then the block being filled.
  static constexpr std::size_t kBufferSize = kWindowSize + kBlockSize;
  /// Bytes readable past the input's end: the tables' hashes read whole words.
  static constexpr std::size_t kSlack = 8;
  static_assert(kBufferSize + kSlack < (std::uint64_t{1} << 32),
                "the tables keep 1 + a position of the buffer in 32 bits");
  /// The recent distances tried first.
  static constexpr std::size_t kRecentDistances = 3;
  /// A copy from the last distance at least this long is taken at once: a
  /// literal first and a copy from the next byte hardly ever saves more.
  /// So is one that long after a copy from the same distance and one byte.
  static constexpr std::uint32_t kLongRecentCopy = 24;
  /// No place in the buffer.
  static constexpr std::size_t kNoPlace = ~std::size_t{0};
  /// The table of places by their next four bytes: 2^kPlaceBits entries.
  /// More bits find more of the older places at the cost of memory to clear.
  static constexpr int kPlaceBits = 13;
  /// The table of places by their context: 2^kContextBits entries.
  static constexpr int kContextBits = 14;

  /// The best copy for the bytes from `at` on, as search() finds it, using
  /// the lengths measured from the place before when `at` follows it.
  Copy find_copy(std::size_t at, std::size_t end, Search search = Search::kEverywhere);
  /// Makes the copy of `length` bytes from `distance` back the best when it
  /// saves more.
  static void consider(Copy& best, std::uint32_t length, std::uint32_t distance);
  /// Measures and considers the copy from `distance` back for the bytes at
  /// `here`, reading at most `limit`, unless it cannot beat the best.
  static void consider_found(Copy& best, const std::uint8_t* here, std::size_t limit,
                             std::uint32_t distance);
  /// Checks, where checks are on, that the copy of `length` bytes at `at`
  /// from `distance` back stays in the stream and equals the bytes it
  /// stands for.
  void check_copy(std::size_t at, std::size_t length, std::uint32_t distance) const;
  /// How long the copy from `distance` back runs from the byte after `at`,
  /// when it runs kLongRecentCopy bytes or more; else 0.
  std::size_t resumed_copy_length(std::size_t at, std::size_t end, std::uint32_t distance) const;
  /// The entry of the table of contexts for the place `here` with its first
  /// four bytes `head`; the place must have eight bytes before it.
  std::uint32_t& context_entry(const std::uint8_t* here, std::uint32_t head);
  /// Encodes the bytes from `at` to `end` with the copies the tables of
  /// places and the recent distances find; returns `end`.
  std::size_t match_with_tables(std::size_t at, std::size_t end);
  /// Finds the steps of the block held and writes it.
  void encode_block(bool final);
  /// Keeps the last kWindowSize bytes as the window of the next block.
  void slide_window();

  std::unique_ptr<RecordRule> rule_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t block_start_ = 0;  ///< where the block being filled starts
  std::size_t filled_ = 0;       ///< how much of buffer_ holds input
  DeflateTokens tokens_;  ///< the steps of the block found so far
  /// Where the last record began, or kNoPlace.
  std::size_t previous_record_ = kNoPlace;
  /// Where the search for the next record's start goes on: no record starts
  /// between the block's start and there.
  std::size_t record_search_from_ = 0;
  /// Per hash of four bytes, 1 + where they last began a step; 0 for none.
  std::unique_ptr<std::uint32_t[]> places_;
  /// Per hash of the eight bytes before a step (folded as the rule says)
  /// and its first four, 1 + where that step began; 0 for none.
  std::unique_ptr<std::uint32_t[]> contexts_;
  /// Makes the bytes of a context that the rule takes as one alike.
  ContextFold fold_;
  std::array<std::uint32_t, kRecentDistances> recent_distances_{};
  /// How long the copy from each recent distance ran from the place before
  /// lengths_next_place_ (0 for none or not measured), while the distances
  /// stay; kNoPlace when no such place is known.
  std::array<std::uint32_t, kRecentDistances> recent_lengths_{};
  std::size_t lengths_next_place_ = kNoPlace;
  RecordDeflateStatistics statistics_;
  DeflateBlockWriter writer_;
  bool started_ = false;
};

}  // namespace harvolin

#endif  // HARVOLIN_DEFLATE_RECORD_DEFLATE_H_
