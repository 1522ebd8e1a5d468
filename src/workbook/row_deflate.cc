#include "workbook/row_deflate.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "workbook/deflate_symbols.h"
#include "workbook/row_bytes.h"

namespace harvolin {
namespace {

using deflate_symbols::distance_extra_bits;
using deflate_symbols::length_extra_bits;
using namespace row_bytes;

/// Bytes readable past the input's end: the tables' hashes read whole words.
constexpr std::size_t kSlack = 8;
/// The shortest copy looked for: its four bytes are compared at once.
constexpr std::size_t kMinCopy = 4;
/// What the weighing of copies takes a byte spelled out as a literal to
/// cost, and what a copy costs before its extra bits (a length code and a
/// distance code), in bits: estimates for text of this kind, where a block's
/// frequent codes are short.
constexpr std::int32_t kLiteralBits = 4;
constexpr std::int32_t kCopyBits = 7;
/// How many bits the literal taken instead of a copy is reckoned to cost in
/// the lazy comparison: less than a typical literal, as it usually stands
/// where the rows differ and the copy after it runs on.
constexpr std::int32_t kLazyLiteralBits = 3;
/// How many differing bytes of a row make it worth looking for a copy of
/// them elsewhere than in the previous row.
constexpr std::size_t kSearchedStretch = 3;
/// What a byte of such a stretch is reckoned to cost when a copy found for
/// it is weighed: it is mostly a digit, of a handful of bits.
constexpr std::int32_t kStretchLiteralBits = 2;
/// How many bytes the walk along the previous row must cover from a
/// differing cell reference on for no search to be made there.
constexpr std::size_t kCoveredByTheWalk = 20;

/// The bits a copy of `length` bytes saves over spelling them out, before
/// the `distance_bits` its distance costs beyond its code.
inline std::int32_t copy_saving(std::size_t length, std::int32_t distance_bits) {
  return static_cast<std::int32_t>(length) * kLiteralBits - kCopyBits -
         length_extra_bits(static_cast<unsigned>(length)) - distance_bits;
}

std::uint32_t hash_of(std::uint64_t value, int bits) {
  return static_cast<std::uint32_t>((value * 0x9E3779B97F4A7C15u) >> (64 - bits));
}

}  // namespace

RowDeflate::RowDeflate()
    : buffer_(std::make_unique<std::uint8_t[]>(kBufferSize + kSlack)),
      tokens_(kBufferSize),
      places_(std::make_unique<std::uint32_t[]>(std::size_t{1} << kPlaceBits)),
      contexts_(std::make_unique<std::uint32_t[]>(std::size_t{1} << kContextBits)) {}

RowDeflate::~RowDeflate() = default;

void RowDeflate::start(DeflateSink& sink) {
  writer_.start(sink);
  block_start_ = 0;
  filled_ = 0;
  std::fill_n(places_.get(), std::size_t{1} << kPlaceBits, 0u);
  std::fill_n(contexts_.get(), std::size_t{1} << kContextBits, 0u);
  recent_distances_.fill(0);
  lengths_next_place_ = kNoPlace;
  previous_row_ = kNoPlace;
  row_search_from_ = 0;
  fruitless_searches_.fill(0);
  started_ = true;
}

void RowDeflate::compress(std::string_view data) {
  if (!started_) throw std::logic_error("Cannot compress: no stream is started");
  while (!data.empty()) {
    if (filled_ == kBufferSize) {
      encode_block(false);
      slide_window();
    }
    const std::size_t size = std::min(data.size(), kBufferSize - filled_);
    std::memcpy(buffer_.get() + filled_, data.data(), size);
    filled_ += size;
    data.remove_prefix(size);
  }
}

void RowDeflate::finish() {
  if (!started_) throw std::logic_error("Cannot finish: no stream is started");
  started_ = false;
  encode_block(true);
}

void RowDeflate::slide_window() {
  const std::size_t shift = filled_ - kWindowSize;
  std::memmove(buffer_.get(), buffer_.get() + shift, kWindowSize);
  filled_ = kWindowSize;
  block_start_ = kWindowSize;
  lengths_next_place_ = kNoPlace;
  previous_row_ =
      previous_row_ != kNoPlace && previous_row_ >= shift ? previous_row_ - shift : kNoPlace;
  row_search_from_ = row_search_from_ > shift ? row_search_from_ - shift : 0;
  const auto kept = static_cast<std::uint32_t>(shift);
  const auto move_back = [kept](std::uint32_t& place) { place = place > kept ? place - kept : 0; };
  std::for_each_n(places_.get(), std::size_t{1} << kPlaceBits, move_back);
  std::for_each_n(contexts_.get(), std::size_t{1} << kContextBits, move_back);
}

void RowDeflate::consider(Copy& best, std::uint32_t length, std::uint32_t distance) {
  const std::int32_t saving = copy_saving(length, distance_extra_bits(distance));
  if (saving > best.saving) best = {length, distance, saving};
}

void RowDeflate::consider_found(Copy& best, const std::uint8_t* here, std::size_t limit,
                                std::uint32_t distance) {
  const std::uint8_t* const there = here - distance;
  if (load32(there) != load32(here)) return;
  if (best.length != 0) {
    // The shortest copy from there that could save more: unless its last
    // byte agrees too, it is no better.
    const auto needed = static_cast<std::size_t>(
        (best.saving + kCopyBits + distance_extra_bits(distance)) / kLiteralBits + 1);
    if (needed > limit || here[needed - 1] != there[needed - 1]) return;
  }
  const std::size_t length =
      kMinCopy + common_length(there + kMinCopy, here + kMinCopy, limit - kMinCopy);
  consider(best, static_cast<std::uint32_t>(length), distance);
}

RowDeflate::Copy RowDeflate::find_copy(std::size_t at, std::size_t end, Search search) {
  Copy best;
  const std::size_t limit = std::min<std::size_t>(end - at, kMaxMatchLength);
  const bool follows = lengths_next_place_ == at;
  lengths_next_place_ = at + 1;
  if (limit < kMinCopy) {
    lengths_next_place_ = kNoPlace;
    return best;
  }
  const std::uint8_t* const here = buffer_.get() + at;
  const std::uint32_t head = load32(here);
  const std::size_t reach = std::min<std::size_t>(at, kMaxDistance);

  // The copies from the recent distances; one byte on from a place where
  // they were measured, they are one byte shorter.
  for (std::size_t r = 0; r < kRecentDistances; ++r) {
    const std::uint32_t distance = recent_distances_[r];
    const std::uint32_t before = recent_lengths_[r];
    std::uint32_t length = 0;
    if (follows && before != 0) {
      length = before - 1;
    } else if (distance - 1 < reach && load32(here - distance) == head) {
      length = static_cast<std::uint32_t>(
          kMinCopy + common_length(here - distance + kMinCopy, here + kMinCopy, limit - kMinCopy));
    }
    recent_lengths_[r] = length;
    if (length >= kMinCopy) consider(best, length, distance);
  }

  const auto worth_trying = [&](std::uint32_t place) {
    const auto distance = static_cast<std::uint32_t>(at + 1 - place);
    if (place == 0 || distance - 1 >= reach) return false;
    for (const std::uint32_t recent : recent_distances_) {
      if (distance == recent) return false;  // measured already
    }
    return true;
  };
  std::uint32_t& place = places_[hash_of(head, kPlaceBits)];
  if (search == Search::kEverywhere && worth_trying(place)) {
    consider_found(best, here, limit, static_cast<std::uint32_t>(at + 1 - place));
  }
  place = static_cast<std::uint32_t>(at + 1);

  if (at >= 8) {
    const std::uint64_t context = digits_as_zero(load64(here - 8));
    std::uint32_t& same_context =
        contexts_[hash_of(context ^ std::uint64_t{head} * 0xC2B2AE3D27D4EB4Fu, kContextBits)];
    if (worth_trying(same_context)) {
      consider_found(best, here, limit, static_cast<std::uint32_t>(at + 1 - same_context));
    }
    same_context = static_cast<std::uint32_t>(at + 1);
  }
  return best;
}

std::size_t RowDeflate::resumed_copy_length(std::size_t at, std::size_t end,
                                            std::uint32_t distance) const {
  const std::size_t from = at + 1;
  if (from + kLongRecentCopy > end) return 0;
  const std::size_t limit = std::min<std::size_t>(end - from, kMaxMatchLength);
  const std::uint8_t* const here = buffer_.get() + from;
  const std::size_t length = common_length(here - distance, here, limit);
  return length >= kLongRecentCopy ? length : 0;
}

void RowDeflate::remember_distance(std::uint32_t distance) {
  auto found = std::find(recent_distances_.begin(), recent_distances_.end(), distance);
  if (found == recent_distances_.end()) --found;
  std::copy_backward(recent_distances_.begin(), found, found + 1);
  recent_distances_[0] = distance;
  lengths_next_place_ = kNoPlace;
}

std::size_t RowDeflate::match_with_tables(std::size_t at, std::size_t end) {
  const std::uint8_t* const data = buffer_.get();
  lengths_next_place_ = kNoPlace;
  Copy copy = at < end ? find_copy(at, end) : Copy{};
  while (at < end) {
    const bool long_recent =
        copy.distance == recent_distances_[0] && copy.length >= kLongRecentCopy;
    if (copy.length != 0 && !long_recent && at + 1 < end) {
      // Lazy matching: a literal first, when the copy from the next byte
      // saves at least as much.
      const Copy next = find_copy(at + 1, end, Search::kNotByPlace);
      if (next.length != 0 && next.saving - kLazyLiteralBits + kLiteralBits > copy.saving) {
        tokens_.add_literal(data[at]);
        ++at;
        copy = next;
        continue;
      }
    }
    if (copy.length == 0) {
      tokens_.add_literal(data[at]);
      ++at;
    } else {
      tokens_.add_copy(copy.distance, copy.length);
      at += copy.length;
      remember_distance(copy.distance);
      // A row that differs from the row copied by one byte here, as in the
      // last digit of a cell reference, goes on with the same copy after it.
      const std::size_t resumed = resumed_copy_length(at, end, copy.distance);
      if (resumed != 0) {
        tokens_.add_literal(data[at]);
        tokens_.add_copy(copy.distance, static_cast<std::uint32_t>(resumed));
        at += 1 + resumed;
      }
    }
    copy = at < end ? find_copy(at, end) : Copy{};
  }
  return at;
}

bool RowDeflate::worth_searching(std::uint8_t column) {
  std::uint32_t& fruitless = fruitless_searches_[column];
  return fruitless < kGiveUpAfter || ++fruitless % kRetryEvery == 0;
}

void RowDeflate::note_search(std::uint8_t column, bool found) {
  std::uint32_t& fruitless = fruitless_searches_[column];
  fruitless = found ? 0 : fruitless + 1;
}

void RowDeflate::note_place(std::size_t at) {
  const std::uint8_t* const here = buffer_.get() + at;
  const std::uint32_t head = load32(here);
  places_[hash_of(head, kPlaceBits)] = static_cast<std::uint32_t>(at + 1);
  if (at >= 8) {
    const std::uint64_t context = digits_as_zero(load64(here - 8));
    contexts_[hash_of(context ^ std::uint64_t{head} * 0xC2B2AE3D27D4EB4Fu, kContextBits)] =
        static_cast<std::uint32_t>(at + 1);
  }
}

std::size_t RowDeflate::follow_previous_row(std::size_t at, std::size_t end,
                                            std::size_t distance) {
  const std::uint8_t* const data = buffer_.get();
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
      tokens_.add_copies(same, row_distance);
      if (row_distance != recent_distances_[0]) remember_distance(row_distance);
    } else {
      tokens_.add_literals(data + at, same);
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
      lengths_next_place_ = kNoPlace;
      // Past kCoveredByTheWalk bytes no copy from the cell before, which
      // stops at the next column's letter, covers more: the place is only
      // noted for the searches to come.
      Copy copy;
      const bool search = spelled >= kSearchedStretch ||
                          (covered <= kCoveredByTheWalk && worth_searching(column));
      if (search) {
        copy = find_copy(at, end, reference ? Search::kNotByPlace : Search::kEverywhere);
      } else {
        note_place(at);
      }
      const bool taken = copy.length > covered &&
                         copy.saving > static_cast<std::int32_t>(spelled) * kStretchLiteralBits;
      if (search && reference) note_search(column, taken);
      if (taken) {
        tokens_.add_copies(copy.length, copy.distance);
        remember_distance(copy.distance);
        at += copy.length;
        from += skipped + (copy.length - spelled);
        measured_same = kNoPlace;
        if (left_shape) break;
        continue;
      }
    }
    tokens_.add_literals(data + at, spelled);
    at += spelled;
    if (left_shape) {
      break;  // no such tag: these are no rows of one shape
    }
    from += skipped;
  }
  return at;
}

void RowDeflate::encode_block(bool final) {
  const std::size_t end = filled_;
  std::memset(buffer_.get() + end, 0, kSlack);
  tokens_.clear();
  std::size_t at = block_start_;
  while (at < end) {
    const std::size_t row = next_row_start(buffer_.get(), std::max(at, row_search_from_), end);
    match_with_tables(at, row);
    if (row == end) {
      // A row's start cut by the block's end is looked for again.
      row_search_from_ = std::max(row_search_from_, end - std::min(end, kRowStart.size() - 1));
      break;
    }
    const std::size_t next_row = next_row_start(buffer_.get(), row + 1, end);
    at = row;
    if (previous_row_ != kNoPlace && row - previous_row_ <= kMaxDistance) {
      at = follow_previous_row(row, next_row, row - previous_row_);
    }
    previous_row_ = row;
    row_search_from_ = next_row;
  }
  const std::string_view block(reinterpret_cast<const char*>(buffer_.get() + block_start_),
                               end - block_start_);
  writer_.write_block(tokens_, block, final);
}

}  // namespace harvolin
