#include "workbook/row_deflate.h"

#include <algorithm>
#include <memory>

#include "deflate/deflate_format.h"
#include "deflate/match_bytes.h"
#include "workbook/row_bytes.h"

namespace harvolin {
namespace {

using deflate_format::kMaxDistance;
using deflate_format::kMinMatchLength;
using match_bytes::common_length;
using namespace row_bytes;
using Search = RecordDeflate::Search;

/// The ASCII digits, which differ from row to row in the same places.
constexpr AlikeBytes kDigits = {'0', 10};
/// No place in the buffer.
constexpr std::size_t kNoPlace = ~std::size_t{0};
/// How many differing bytes of a row make it worth looking for a copy of
/// them elsewhere than in the previous row.
constexpr std::size_t kSearchedStretch = 3;
/// What a byte of such a stretch is reckoned to cost when a copy found for
/// it is weighed: it is mostly a digit, of a handful of bits.
constexpr std::int32_t kStretchLiteralBits = 2;
/// How many bytes the walk along the previous row must cover from a
/// differing cell reference on for no search to be made there.
constexpr std::size_t kCoveredByTheWalk = 20;

}  // namespace

RowDeflate::RowDeflate() : RecordDeflate(std::make_unique<SheetRowRule>()) {}

void SheetRowRule::start() { fruitless_searches_.fill(0); }

std::size_t SheetRowRule::next_record_start(const std::uint8_t* data, std::size_t from,
                                            std::size_t end) const {
  return next_row_start(data, from, end);
}

std::size_t SheetRowRule::record_mark_size() const { return kRowStart.size(); }

AlikeBytes SheetRowRule::alike_in_context() const { return kDigits; }

bool SheetRowRule::worth_searching(std::uint8_t column) {
  std::uint32_t& fruitless = fruitless_searches_[column];
  return fruitless < kGiveUpAfter || ++fruitless % kRetryEvery == 0;
}

void SheetRowRule::note_search(std::uint8_t column, bool found) {
  std::uint32_t& fruitless = fruitless_searches_[column];
  fruitless = found ? 0 : fruitless + 1;
}

std::size_t SheetRowRule::follow_previous_record(RecordDeflate& encoder, std::size_t at,
                                                 std::size_t end, std::size_t distance) {
  const std::uint8_t* const data = encoder.bytes();
  // `from` is the byte of the previous row that stands where `at` stands.
  std::size_t from = at - distance;
  // How far the rows agree from `at` on, when a look ahead has measured it.
  std::size_t measured_same = kNoPlace;
  while (at < end) {
    if (from >= at || at - from > std::min<std::size_t>(at, kMaxDistance)) {
      break;
    }
    const std::size_t same = measured_same != kNoPlace
                                 ? measured_same
                                 : common_length(data + from, data + at, end - at);
    measured_same = kNoPlace;
    if (same >= kMinMatchLength) {
      const auto row_distance = static_cast<std::uint32_t>(at - from);
      encoder.add_copies(at, same, row_distance);
      if (row_distance != encoder.last_distance()) encoder.remember_distance(row_distance);
    } else {
      encoder.add_literals(at, same);
    }
    at += same;
    from += same;
    if (at == end) break;
    // The rows differ here: the stretch that differs ends where the bytes
    // that give the rows their shape come back.
    const std::uint8_t* const here = data + at;
    const std::uint8_t* const there = data + from;
    // Mostly one digit differs, with the same byte after it: no need to
    // count the digits then.
    const bool one_digit = is_digit(here[0]) && is_digit(there[0]) && here[1] == there[1] &&
                           !is_digit(here[1]) && at + 1 < end;
    const std::size_t here_digits = one_digit ? 1 : digit_run(here, end - at);
    const std::size_t there_digits = one_digit ? 1 : digit_run(there, at - from);
    std::size_t spelled = 0;
    std::size_t skipped = 0;
    bool left_shape = false;
    std::uint8_t column = 0;  // of the cell reference that differs, if one does
    if (here_digits != 0 && here_digits == there_digits) {
      // A number of the same width: its differing digit alone is spelled out.
      spelled = 1;
      column = reference_column(data, at);
      skipped = spelled;
    } else if (here_digits != 0 || there_digits != 0) {
      // Numbers of different widths: this one is spelled out, the other skipped.
      spelled = here_digits;
      skipped = there_digits;
    } else {
      // Different markup: spelled out up to the next tag, which the previous
      // row must have too.
      spelled = byte_run_before(here, std::min(end - at, kMaxSpelledOut), '<');
      skipped = byte_run_before(there, at - from, '<');
      left_shape = skipped == at - from || (spelled == kMaxSpelledOut && at + spelled < end);
    }
    const bool reference = column != 0;
    if (spelled >= kSearchedStretch || reference) {
      // A value that differs from the previous row's may be found whole in
      // an older row or in the cell before; so may a cell reference with
      // the value after it.
      std::size_t covered = spelled;
      if (spelled < kSearchedStretch && at + spelled < end && from + skipped < at) {
        const std::size_t reach = std::min(end - at - spelled, at - from - skipped);
        const std::size_t after =
            common_length(data + from + skipped, data + at + spelled, reach);
        covered += after;
        // Stopped short of its reach, it is where the walk stops next too.
        if (after < reach || reach == end - at - spelled) measured_same = after;
      }
      // Past kCoveredByTheWalk bytes no copy from the cell before, which
      // stops at the next column's letter, covers more: the place is only
      // noted for the searches to come.
      RecordDeflate::Copy copy;
      const bool search = spelled >= kSearchedStretch ||
                          (covered <= kCoveredByTheWalk && worth_searching(column));
      if (search) {
        copy = encoder.search(at, end, reference ? Search::kNotByPlace : Search::kEverywhere);
      } else {
        encoder.note_place(at);
      }
      const bool taken = copy.length > covered &&
                         copy.saving > static_cast<std::int32_t>(spelled) * kStretchLiteralBits;
      if (search && reference) note_search(column, taken);
      if (taken) {
        encoder.add_copies(at, copy.length, copy.distance);
        encoder.remember_distance(copy.distance);
        at += copy.length;
        from += skipped + (copy.length - spelled);
        measured_same = kNoPlace;
        if (left_shape) break;
        continue;
      }
    }
    encoder.add_literals(at, spelled);
    at += spelled;
    if (left_shape) {
      break;  // no such tag: these are no rows of one shape
    }
    from += skipped;
  }
  return at;
}

}  // namespace harvolin
