#include "deflate/record_deflate.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

#include "deflate/deflate_assert.h"
#include "deflate/deflate_symbols.h"
#include "deflate/match_bytes.h"

namespace harvolin {
namespace {

using deflate_symbols::distance_extra_bits;
using deflate_symbols::length_extra_bits;
using deflate_format::kMaxDistance;
using deflate_format::kMaxMatchLength;
using deflate_format::kMinMatchLength;
using namespace match_bytes;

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

/// The bits a copy of `length` bytes saves over spelling them out, before
/// the `distance_bits` its distance costs beyond its code.
inline std::int32_t copy_saving(std::size_t length, std::int32_t distance_bits) {
  return static_cast<std::int32_t>(length) * kLiteralBits - kCopyBits -
         length_extra_bits(static_cast<unsigned>(length)) - distance_bits;
}

/// How many input bytes `steps` stand for.
std::size_t covered_bytes(std::span<const DeflateToken> steps) {
  std::size_t covered = 0;
  for (const DeflateToken& step : steps) covered += step.distance == 0 ? 1 : step.value;
  return covered;
}

std::uint32_t hash_of(std::uint64_t value, int bits) {
  return static_cast<std::uint32_t>((value * 0x9E3779B97F4A7C15u) >> (64 - bits));
}

}  // namespace

RecordDeflate::RecordDeflate(AlikeBytes alike_in_context)
    : buffer_(std::make_unique<std::uint8_t[]>(kBufferSize + kSlack)),
      tokens_(kBufferSize),
      places_(std::make_unique<std::uint32_t[]>(std::size_t{1} << kPlaceBits)),
      contexts_(std::make_unique<std::uint32_t[]>(std::size_t{1} << kContextBits)),
      fold_(alike_in_context) {}

RecordDeflate::~RecordDeflate() = default;

void RecordDeflate::start(DeflateSink& sink) {
  writer_.start(sink);
  buffer_origin_ = 0;
  block_start_ = 0;
  filled_ = 0;
  marks_.clear();
  next_mark_ = 0;
  record_ = kNoMark;
  previous_record_ = kNoMark;
  previous_fields_ = 0;
  fruitless_searches_.fill(0);
  std::fill_n(places_.get(), std::size_t{1} << kPlaceBits, 0u);
  std::fill_n(contexts_.get(), std::size_t{1} << kContextBits, 0u);
  recent_distances_.fill(0);
  lengths_next_place_ = kNoPlace;
  statistics_ = {};
  started_ = true;
}

void RecordDeflate::compress(std::string_view data) {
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

void RecordDeflate::mark(std::span<const RecordMark> marks) {
  if (!started_) throw std::logic_error("Cannot mark records: no stream is started");
  const std::uint64_t taken = buffer_origin_ + filled_;
  const std::size_t held = marks_.size();
  std::uint64_t after = held == 0 ? 0 : marks_.back().at + 1;
  for (const RecordMark& mark : marks) {
    if (mark.offset > ~taken || taken + mark.offset < after) {
      marks_.resize(held);
      throw std::logic_error("Cannot mark records: a mark at " + std::to_string(mark.offset) +
                             " does not come after the marks before it");
    }
    after = taken + mark.offset + 1;
    marks_.push_back({taken + mark.offset, mark.kind});
  }
}

void RecordDeflate::finish() {
  if (!started_) throw std::logic_error("Cannot finish: no stream is started");
  started_ = false;
  encode_block(true);
}

void RecordDeflate::slide_window() {
  const std::size_t shift = filled_ - kWindowSize;
  std::memmove(buffer_.get(), buffer_.get() + shift, kWindowSize);
  filled_ = kWindowSize;
  block_start_ = kWindowSize;
  buffer_origin_ += shift;
  lengths_next_place_ = kNoPlace;
  // The marks taken go, but for those of the record being read and the one
  // before, which the walk reads.
  const std::size_t gone = std::min({next_mark_, record_, previous_record_});
  marks_.erase(marks_.begin(), marks_.begin() + static_cast<std::ptrdiff_t>(gone));
  next_mark_ -= gone;
  if (record_ != kNoMark) record_ -= gone;
  if (previous_record_ != kNoMark) previous_record_ -= gone;
  const auto kept = static_cast<std::uint32_t>(shift);
  const auto move_back = [kept](std::uint32_t& place) { place = place > kept ? place - kept : 0; };
  std::for_each_n(places_.get(), std::size_t{1} << kPlaceBits, move_back);
  std::for_each_n(contexts_.get(), std::size_t{1} << kContextBits, move_back);
}

void RecordDeflate::consider(Copy& best, std::uint32_t length, std::uint32_t distance) {
  const std::int32_t saving = copy_saving(length, distance_extra_bits(distance));
  if (saving > best.saving) best = {length, distance, saving};
}

void RecordDeflate::consider_found(Copy& best, const std::uint8_t* here, std::size_t limit,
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

RecordDeflate::Copy RecordDeflate::find_copy(std::size_t at, std::size_t end, Search search) {
  Copy best;
  const std::size_t limit = std::min<std::size_t>(end - at, kMaxMatchLength);
  const bool follows = lengths_next_place_ == at;
  lengths_next_place_ = at + 1;
  if (limit < kMinCopy) {
    lengths_next_place_ = kNoPlace;
    return best;
  }
  ++statistics_.searches;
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
    std::uint32_t& same_context = context_entry(here, head);
    if (worth_trying(same_context)) {
      consider_found(best, here, limit, static_cast<std::uint32_t>(at + 1 - same_context));
    }
    same_context = static_cast<std::uint32_t>(at + 1);
  }
  return best;
}

std::size_t RecordDeflate::resumed_copy_length(std::size_t at, std::size_t end,
                                            std::uint32_t distance) const {
  const std::size_t from = at + 1;
  if (from + kLongRecentCopy > end) return 0;
  const std::size_t limit = std::min<std::size_t>(end - from, kMaxMatchLength);
  const std::uint8_t* const here = buffer_.get() + from;
  const std::size_t length = common_length(here - distance, here, limit);
  return length >= kLongRecentCopy ? length : 0;
}

std::size_t RecordDeflate::match_with_tables(std::size_t at, std::size_t end) {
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
      check_copy(at, copy.length, copy.distance);
      tokens_.add_copy(copy.distance, copy.length);
      at += copy.length;
      remember_distance(copy.distance);
      // A row that differs from the row copied by one byte here, as in the
      // last digit of a cell reference, goes on with the same copy after it.
      const std::size_t resumed = resumed_copy_length(at, end, copy.distance);
      if (resumed != 0) {
        tokens_.add_literal(data[at]);
        check_copy(at + 1, resumed, copy.distance);
        tokens_.add_copy(copy.distance, static_cast<std::uint32_t>(resumed));
        at += 1 + resumed;
      }
    }
    copy = at < end ? find_copy(at, end) : Copy{};
  }
  return at;
}

std::uint32_t& RecordDeflate::context_entry(const std::uint8_t* here, std::uint32_t head) {
  const std::uint64_t context = fold_(load64(here - 8));
  return contexts_[hash_of(context ^ std::uint64_t{head} * 0xC2B2AE3D27D4EB4Fu, kContextBits)];
}

RecordDeflate::Copy RecordDeflate::search(std::size_t at, std::size_t end, Search search) {
  lengths_next_place_ = kNoPlace;
  return find_copy(at, end, search);
}

void RecordDeflate::check_copy(std::size_t at, std::size_t length, std::uint32_t distance) const {
  HARVOLIN_ASSERT(distance >= 1 && distance <= at, "a copy reaches back into the stream");
  HARVOLIN_ASSERT(at + length <= filled_, "a copy covers input only");
  HARVOLIN_ASSERT(common_length(buffer_.get() + at - distance, buffer_.get() + at, length) ==
                      length,
                  "a copy equals the bytes it stands for");
}

[[gnu::always_inline]] inline void RecordDeflate::take_marks_through(std::size_t at) {
  const std::uint64_t here = buffer_origin_ + at;
  for (; next_mark_ < marks_.size() && marks_[next_mark_].at <= here; ++next_mark_) {
    const RecordMark::Kind kind = marks_[next_mark_].kind;
    if (kind == RecordMark::Kind::kField) continue;
    // A record or text of no record begins: the record being read, if one
    // is, ends here, and is the one the next record is walked beside.
    if (record_ != kNoMark) {
      previous_record_ = record_;
      previous_fields_ = next_mark_ - record_;
    }
    record_ = kNoMark;
    if (kind == RecordMark::Kind::kRecord) {
      record_ = next_mark_;
      if (previous_record_ != kNoMark) ++statistics_.records_followed;
    }
  }
}

// The walk's steps, inlined into encode_block(): they run at every place
// where a record differs from the one before, a dozen times a row.

[[gnu::always_inline]] inline std::size_t RecordDeflate::next_mark_before(
    std::size_t end) const {
  if (next_mark_ == marks_.size()) return end;
  const std::uint64_t mark = marks_[next_mark_].at - buffer_origin_;
  return mark < end ? static_cast<std::size_t>(mark) : end;
}

[[gnu::always_inline]] inline std::uint32_t RecordDeflate::distance_to_previous_field() const {
  if (record_ == kNoMark || previous_record_ == kNoMark) return 0;
  const std::size_t field = next_mark_ - 1 - record_;
  if (field >= previous_fields_) return 0;  // the record before has fewer fields
  const std::uint64_t previous_start = marks_[previous_record_ + field].at;
  const std::uint64_t distance = marks_[next_mark_ - 1].at - previous_start;
  if (previous_start < buffer_origin_ || distance > kMaxDistance) return 0;
  return static_cast<std::uint32_t>(distance);
}

[[gnu::always_inline]] inline std::size_t RecordDeflate::agreement_length(
    std::size_t at, std::size_t end, std::uint32_t distance) const {
  const auto measured = [&] {
    return common_length(buffer_.get() + at - distance, buffer_.get() + at, end - at);
  };
  if (walked_.at == at && walked_.distance == distance) {
    HARVOLIN_ASSERT(measured() == walked_.length, "an agreement measured ahead still holds");
    return walked_.length;
  }
  return measured();
}

[[gnu::always_inline]] inline std::size_t RecordDeflate::measure_ahead(std::size_t at,
                                                                      std::size_t end,
                                                                      std::uint32_t distance) {
  const std::size_t length = agreement_length(at, end, distance);
  walked_ = {at, distance, length};
  return length;
}

[[gnu::always_inline]] inline std::size_t RecordDeflate::follow_field(
    std::size_t at, std::size_t field_end, std::size_t end, std::uint32_t distance) {
  const std::size_t from = at;
  const std::size_t field = next_mark_ - 1 - record_;
  for (;;) {
    // The copy runs as far as the bytes agree, over the fields after as
    // well: where the records keep one shape, it covers them to their next
    // difference at once.
    const std::size_t same = agreement_length(at, end, distance);
    add_walk_copy(at, same, distance);
    at += same;
    if (at >= field_end) {
      at = walk_short_differences(at, end, distance);
      break;
    }
    // What differs is mostly a digit or a few (a number that counts up, of
    // the same width), after which the two agree again at the same
    // distance: the walk goes on from there, in the same field. Else the
    // rest of the field differs, and the walk goes on with the next field.
    const std::size_t agreement = next_agreement(buffer_.get(), at + 1, field_end, distance);
    std::size_t walk_on = kNoPlace;
    if (agreement < field_end) walk_on = measure_ahead(agreement, end, distance);
    at = encode_differing(at, agreement, end, field, walk_on);
    if (at != agreement || at >= field_end) break;  // a copy from elsewhere, or the field's end
  }
  statistics_.bytes_followed += at - from;
  return at;
}

[[gnu::always_inline]] inline std::size_t RecordDeflate::walk_short_differences(
    std::size_t at, std::size_t end, std::uint32_t distance) {
  while (at < end) {
    const std::size_t limit = std::min(at + kSearchedStretch, end);
    const std::size_t agreement = next_agreement(buffer_.get(), at + 1, limit, distance);
    if (agreement == limit) break;  // no short difference
    const std::size_t length = measure_ahead(agreement, end, distance);
    if (agreement - at + length <= kCoveredByTheWalk) break;  // a search may pay
    add_literals(at, agreement - at);
    add_walk_copy(agreement, length, distance);
    at = agreement + length;
  }
  return at;
}

[[gnu::always_inline]] inline void RecordDeflate::add_walk_copy(std::size_t at,
                                                                std::size_t length,
                                                                std::uint32_t distance) {
  if (length == 0) return;
  if (length >= kMinMatchLength || tokens_.lengthens_last_copy(distance, length)) {
    add_copies(at, length, distance);
    if (distance != recent_distances_[0]) remember_distance(distance);
  } else {
    add_literals(at, length);
  }
}

[[gnu::always_inline]] inline std::size_t RecordDeflate::walk_after(std::size_t field_end,
                                                                   std::size_t end,
                                                                   std::size_t field) {
  // The field after begins at field_end when a mark of a field stands there,
  // beside the previous record's field after, if that one has a field after.
  if (field_end == end || next_mark_ == marks_.size() ||
      marks_[next_mark_].kind != RecordMark::Kind::kField || field + 1 >= previous_fields_) {
    return 0;
  }
  const std::uint64_t previous_start = marks_[previous_record_ + field + 1].at;
  const std::uint64_t distance = buffer_origin_ + field_end - previous_start;
  if (previous_start < buffer_origin_ || distance > kMaxDistance) return 0;
  return measure_ahead(field_end, end, static_cast<std::uint32_t>(distance));
}

[[gnu::always_inline]] inline std::size_t RecordDeflate::encode_differing(
    std::size_t at, std::size_t differing_end, std::size_t end, std::size_t field,
    std::size_t walk_on) {
  const std::size_t rest = differing_end - at;
  const bool short_stretch = rest < kSearchedStretch;
  // A copy found for a short stretch pays only when it covers the copy the
  // walk makes after it too; for a longer one, when it covers the stretch's
  // literals.
  if (short_stretch && walk_on == kNoPlace) walk_on = walk_after(differing_end, end, field);
  const std::size_t walk_covers = short_stretch ? rest + walk_on : rest;
  if ((!short_stretch || walk_covers <= kCoveredByTheWalk) && worth_searching(field)) {
    const Copy copy = search(at, end, short_stretch ? Search::kNotByPlace : Search::kEverywhere);
    const bool taken = copy.length > walk_covers &&
                       copy.saving > static_cast<std::int32_t>(rest) * kStretchLiteralBits;
    note_search(field, taken && copy.length >= walk_covers + kFruitfulGain);
    if (taken) {
      add_copies(at, copy.length, copy.distance);
      remember_distance(copy.distance);
      return at + copy.length;
    }
  }
  add_literals(at, rest);
  return differing_end;
}

[[gnu::always_inline]] inline bool RecordDeflate::worth_searching(std::size_t field) {
  std::uint32_t& fruitless = fruitless_searches_[std::min(field, kCountedFields - 1)];
  return fruitless < kGiveUpAfter || ++fruitless % kRetryEvery == 0;
}

[[gnu::always_inline]] inline void RecordDeflate::note_search(std::size_t field,
                                                              bool found) {
  std::uint32_t& fruitless = fruitless_searches_[std::min(field, kCountedFields - 1)];
  fruitless = found ? 0 : fruitless + 1;
}

void RecordDeflate::encode_block(bool final) {
  const std::size_t end = filled_;
  std::memset(buffer_.get() + end, 0, kSlack);
  tokens_.clear();
  std::size_t at = block_start_;
  walked_ = {};
  while (at < end) {
    take_marks_through(at);
    const std::size_t stretch_end = next_mark_before(end);
    if (const std::uint32_t distance = distance_to_previous_field(); distance != 0) {
      at = follow_field(at, stretch_end, end, distance);
    } else {
      at = match_with_tables(at, stretch_end);
    }
  }
  HARVOLIN_ASSERT(covered_bytes(tokens_.steps()) == end - block_start_,
                  "a block's steps cover its bytes exactly");
  statistics_.bytes += end - block_start_;
  const std::string_view block(reinterpret_cast<const char*>(buffer_.get() + block_start_),
                               end - block_start_);
  writer_.write_block(tokens_, block, final);
}

}  // namespace harvolin
