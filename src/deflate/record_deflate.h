#ifndef HARVOLIN_DEFLATE_RECORD_DEFLATE_H_
#define HARVOLIN_DEFLATE_RECORD_DEFLATE_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "deflate/context_fold.h"
#include "deflate/deflate_assert.h"
#include "deflate/deflate_block_writer.h"
#include "deflate/deflate_encoder.h"
#include "deflate/deflate_format.h"
#include "deflate/deflate_tokens.h"
#include "deflate/record_mark.h"

// The rules the encoder keeps. Each is checked by HARVOLIN_ASSERT where the
// build asks for checks (deflate_assert.h: Debug, the sanitizer and fuzz
// builds), or by static_assert where the numbers alone decide it.
//
// 1. A guess never reaches the output unmeasured. Every copy the encoder
//    writes is measured against the real bytes of its buffer before it is
//    taken (common_length()); the tables of places, the recent distances and
//    the writer's marks of records and fields only say where to look. A hash
//    collision, a stale place, a mark in the wrong place or no marks at all
//    cost size or speed, never a byte of the stream.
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
/// much the walk of records beside the record before covered and how many
/// searches of the tables it left to do.
struct RecordDeflateStatistics {
  std::uint64_t bytes = 0;             ///< input bytes encoded
  std::uint64_t records_followed = 0;  ///< records walked beside the one before
  std::uint64_t bytes_followed = 0;    ///< bytes those walks encoded
  std::uint64_t searches = 0;          ///< searches of the tables, a step each
};

/// A deflate encoder for text made of records of one shape, told by its
/// writer where each record and each of its fields begins (RecordMark).
///
/// Each field is walked beside the same field of the record before: as far
/// as their bytes agree, they go out as one copy, which runs on over the
/// fields and the records that agree too, without any search. Where they
/// differ, the rest of the field goes out as it is, unless a search of the
/// tables finds a copy that covers more than the walk would: the same text
/// after the same context (the bytes the caller names alike counted as
/// one), as a value found whole in an older record; or, for a differing
/// stretch of kSearchedStretch bytes or more, the last place its first four
/// bytes began. A field whose searches keep finding nothing is searched only
/// now and then. Text of no record is matched by a search at every step,
/// with lazy matching. Blocks of kBlockSize input bytes are written with
/// Huffman codes of their own.
///
/// What each part buys, measured on the largest run's sheet (1,048,561 rows,
/// 428 MB of text; Release, CPU time, on a shared two-core machine, so the
/// times are rough):
/// - the walk buys speed, not size: told the rows as WorkbookStream tells
///   them, the whole sheet is written (its text, this encoder, the zip and
///   the file; BM_SheetWriting) in 0.8 to 0.9 s for 48.24 MB; told nothing,
///   every byte goes through the tables' search with lazy matching, and the
///   text alone takes 1.5 s for 47.65 MB (BM_SheetCompression/-1), 1.2%
///   smaller;
/// - the searches where a field differs buy size: with none, the sheet
///   grows to 48.7 MB.
///
/// Any input, with any marks or none, gives a standard deflate stream that
/// every inflater reads back byte for byte: random bytes, long runs of one
/// byte, records longer than the window, marks that match nothing. Its
/// memory is the window, one block of input, its steps and the two tables
/// of places, whatever the input's size, and the marks of the text held
/// and of two records.
class RecordDeflate : public DeflateEncoder {
 public:
  /// How far back copies reach: deflate's window.
  static constexpr std::size_t kWindowSize = deflate_format::kWindowSize;
  /// How many input bytes make a block: the first block holds kWindowSize
  /// bytes more, as there is no window yet to keep.
  static constexpr std::size_t kBlockSize = 512 * 1024;

  /// An encoder whose contexts take the bytes `alike_in_context` names as
  /// one (say the digits, which vary from record to record in the same
  /// places), so that a place is found after a context that differs only in
  /// them.
  explicit RecordDeflate(AlikeBytes alike_in_context = {});
  ~RecordDeflate() override;
  RecordDeflate(const RecordDeflate&) = delete;
  RecordDeflate& operator=(const RecordDeflate&) = delete;

  void start(DeflateSink& sink) override;
  /// Compresses `data`; the marks given before tell its records.
  void compress(std::string_view data) override;
  void finish() override;

  /// Tells where records and fields begin in the text compress() takes
  /// next, counting from its next byte on. The marks of a stream come in
  /// the order of their offsets, each after the one before; throws
  /// std::logic_error otherwise, or outside a stream, and takes none of
  /// them then.
  void mark(std::span<const RecordMark> marks);

  /// What the stream so far was encoded by.
  const RecordDeflateStatistics& statistics() const { return statistics_; }

 private:
  /// A copy found for a place, with the bits it saves.
  struct Copy {
    std::uint32_t length = 0;  ///< 0 for none
    std::uint32_t distance = 0;
    std::int32_t saving = 0;
  };

  /// What a search for a copy looks at.
  enum class Search : std::uint8_t {
    kEverywhere,  ///< the recent distances and both tables
    /// Not the table of places: one byte after a copy found, or where a
    /// differing stretch is too short for the last place of the same four
    /// bytes to cover more than the walk.
    kNotByPlace,
  };

  /// A mark where the encoder keeps it: at its place in the stream.
  struct StreamMark {
    std::uint64_t at = 0;
    RecordMark::Kind kind = RecordMark::Kind::kLoose;
  };

  /// How far the bytes at a place agree with those `distance` back, as
  /// measured ahead of the walk.
  struct Agreement {
    std::size_t at = kNoPlace;
    std::uint32_t distance = 0;
    std::size_t length = 0;
  };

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
  /// No mark of marks_.
  static constexpr std::size_t kNoMark = ~std::size_t{0};
  /// The table of places by their next four bytes: 2^kPlaceBits entries.
  /// More bits find more of the older places at the cost of memory to clear.
  static constexpr int kPlaceBits = 13;
  /// The table of places by their context: 2^kContextBits entries.
  static constexpr int kContextBits = 14;
  /// How many differing bytes of a field make it worth looking for a copy
  /// of them at the last place their first four bytes began too.
  static constexpr std::size_t kSearchedStretch = 3;
  /// What a differing byte of a field is reckoned to cost when a copy found
  /// for it is weighed: mostly a digit, of a handful of bits.
  static constexpr std::int32_t kStretchLiteralBits = 2;
  /// A differing stretch shorter than kSearchedStretch after which the walk
  /// copies on for more than this many bytes is not searched: a copy found
  /// there seldom covers more. (On the largest
  /// run's sheet, 14 makes as small a stream as 20 with a tenth fewer
  /// searches; 8 makes it 0.3% larger.)
  static constexpr std::size_t kCoveredByTheWalk = 14;
  /// A field whose searches found nothing worth kFruitfulGain bytes
  /// kGiveUpAfter times in a row (say a running total, whose values are
  /// found nowhere else, or a wide number new in every record, of which a
  /// search finds a few leading digits at best) is searched only once in
  /// kRetryEvery times after.
  static constexpr std::uint32_t kGiveUpAfter = 64;
  static constexpr std::uint32_t kRetryEvery = 64;
  /// How many bytes more than the walk a copy found must cover for its
  /// search to count as fruitful. (Measured on the largest run's sheets: at
  /// 3 x 10^16 tickets a cycle, 8 makes a seventh of the searches of 1 for a
  /// stream 3.7% larger; at 100 tickets, 0.1% larger.)
  static constexpr std::size_t kFruitfulGain = 8;
  /// How many fields of a record have their searches counted apart; the
  /// fields after share the last count.
  static constexpr std::size_t kCountedFields = 64;

  // The steps of the block being encoded, between positions of the buffer.

  /// Spells out the `count` bytes from `at` on as literals.
  void add_literals(std::size_t at, std::size_t count) {
    tokens_.add_literals(buffer_.get() + at, count);
  }
  /// Copies the `length` (kMinMatchLength or more, or fewer where the last
  /// step is a copy from the same distance with room for them) bytes from
  /// `at` on from `distance` back, which must hold the same bytes.
  void add_copies(std::size_t at, std::size_t length, std::uint32_t distance) {
    if constexpr (kAssertionsOn) check_copy(at, length, distance);
    tokens_.add_copies(length, distance);
  }
  /// Puts `distance` first among the recent distances.
  void remember_distance(std::uint32_t distance) {
    auto found = std::find(recent_distances_.begin(), recent_distances_.end(), distance);
    if (found == recent_distances_.end()) --found;
    std::copy_backward(recent_distances_.begin(), found, found + 1);
    recent_distances_[0] = distance;
    lengths_next_place_ = kNoPlace;
  }
  /// Checks, where checks are on, that the copy of `length` bytes at `at`
  /// from `distance` back stays in the stream and equals the bytes it
  /// stands for.
  void check_copy(std::size_t at, std::size_t length, std::uint32_t distance) const;

  // The searches of the tables.

  /// The best copy for the bytes from `at` on, reading no further than
  /// `end`, looked for as `search` says; notes `at` in the tables of places.
  /// Uses the lengths measured from the place before when `at` follows it.
  Copy find_copy(std::size_t at, std::size_t end, Search search = Search::kEverywhere);
  /// find_copy() at a place that follows no search.
  Copy search(std::size_t at, std::size_t end, Search search);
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
  /// The entry of the table of contexts for the place `here` with its first
  /// four bytes `head`; the place must have eight bytes before it.
  std::uint32_t& context_entry(const std::uint8_t* here, std::uint32_t head);
  /// Encodes the bytes from `at` to `end` with the copies the tables of
  /// places and the recent distances find; returns `end`.
  std::size_t match_with_tables(std::size_t at, std::size_t end);

  // The walk of records.

  /// Takes every mark at or before the buffer's position `at`: where a
  /// record ends and the next begins.
  void take_marks_through(std::size_t at);
  /// Where the next mark lies in the buffer, if before `end`; else `end`.
  std::size_t next_mark_before(std::size_t end) const;
  /// How far back the same field of the record before begins, from the
  /// field being read; 0 when there is none in reach.
  std::uint32_t distance_to_previous_field() const;
  /// How far the bytes from `at` on agree with those `distance` back,
  /// reading no further than `end`: as measured ahead, else measured now.
  std::size_t agreement_length(std::size_t at, std::size_t end, std::uint32_t distance) const;
  /// The same, kept as measured ahead: the walk reads it again where it
  /// goes on from there.
  std::size_t measure_ahead(std::size_t at, std::size_t end, std::uint32_t distance);
  /// Encodes from `at` on, in the field being read, which ends at
  /// `field_end`, beside the same field of the previous record `distance`
  /// back: a copy from it as far as they agree, which may run on past the
  /// field; where they differ, the differing stretch. Returns where it
  /// stopped (`end` at most).
  std::size_t follow_field(std::size_t at, std::size_t field_end, std::size_t end,
                           std::uint32_t distance);
  /// Goes on walking from `at`, where a copy from `distance` back stopped
  /// past its field's end, for as long as what differs is a byte or two
  /// after which the bytes agree again from the same distance for more
  /// than kCoveredByTheWalk bytes, where no search is made: mostly the last
  /// digit of a record's number wherever it stands. It reads no marks, as
  /// the fields keep their places; the marks passed are taken after.
  /// Returns where it stopped: at a difference of another kind, or `end`.
  std::size_t walk_short_differences(std::size_t at, std::size_t end, std::uint32_t distance);
  /// Copies the `length` bytes from `at` on from `distance` back, as the
  /// walk found them agree: added to the last copy when it comes from there;
  /// spelled out when too short for a copy of their own.
  void add_walk_copy(std::size_t at, std::size_t length, std::uint32_t distance);
  /// Encodes the stretch of `field` that differs from the previous record,
  /// from `at` to `differing_end`: a copy found for it that covers more than
  /// the walk would, else as it is. `walk_on` tells how far the walk copies
  /// on from `differing_end`, when measured; kNoPlace when not. Returns
  /// where it stopped.
  std::size_t encode_differing(std::size_t at, std::size_t differing_end, std::size_t end,
                               std::size_t field, std::size_t walk_on);
  /// How far the walk copies on from `field_end`, where the field after
  /// `field` begins, beside the previous record; 0 when it does not. Keeps
  /// what it measured for the walk to go on with.
  std::size_t walk_after(std::size_t field_end, std::size_t end, std::size_t field);
  /// Whether to search in `field` where it differs: not after kGiveUpAfter
  /// searches in a row found nothing there, but for one in kRetryEvery.
  bool worth_searching(std::size_t field);
  /// Counts a search made in `field`: whether it `found` a copy worth
  /// searching for.
  void note_search(std::size_t field, bool found);

  // The blocks.

  /// Finds the steps of the block held and writes it.
  void encode_block(bool final);
  /// Keeps the last kWindowSize bytes as the window of the next block.
  void slide_window();

  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint64_t buffer_origin_ = 0;  ///< where buffer_[0] stands in the stream
  std::size_t block_start_ = 0;  ///< where the block being filled starts
  std::size_t filled_ = 0;       ///< how much of buffer_ holds input
  DeflateTokens tokens_;  ///< the steps of the block found so far
  /// The marks given, from marks_[next_mark_] on those not yet taken.
  std::vector<StreamMark> marks_;
  std::size_t next_mark_ = 0;
  /// The index in marks_ of the mark that began the record being read, and
  /// of the one that began the record before, whose fields are the marks
  /// from there on (previous_fields_ of them); kNoMark for none.
  std::size_t record_ = kNoMark;
  std::size_t previous_record_ = kNoMark;
  std::size_t previous_fields_ = 0;
  /// The agreement the walk measured last ahead of where it stands (after a
  /// differing stretch, or at the field after one), for it to go on with;
  /// valid for the block being encoded.
  Agreement walked_;
  /// Per field of a record, how many searches there in a row found nothing.
  std::array<std::uint32_t, kCountedFields> fruitless_searches_{};
  /// Per hash of four bytes, 1 + where they last began a step; 0 for none.
  std::unique_ptr<std::uint32_t[]> places_;
  /// Per hash of the eight bytes before a step (folded as the caller says)
  /// and its first four, 1 + where that step began; 0 for none.
  std::unique_ptr<std::uint32_t[]> contexts_;
  /// Makes the bytes of a context that the caller takes as one alike.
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
