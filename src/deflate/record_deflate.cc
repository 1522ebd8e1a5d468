#include "deflate/record_deflate.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "deflate/deflate_assert.h"
#include "deflate/deflate_symbols.h"
#include "deflate/match_bytes.h"

namespace harvolin {
namespace {

using deflate_symbols::distance_extra_bits;
using deflate_symbols::length_extra_bits;
using deflate_format::kMaxDistance;
using deflate_format::kMaxMatchLength;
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

RecordDeflate::RecordDeflate(std::unique_ptr<RecordRule> rule)
    : rule_(std::move(rule)),
      buffer_(std::make_unique<std::uint8_t[]>(kBufferSize + kSlack)),
      tokens_(kBufferSize),
      places_(std::make_unique<std::uint32_t[]>(std::size_t{1} << kPlaceBits)),
      contexts_(std::make_unique<std::uint32_t[]>(std::size_t{1} << kContextBits)),
      fold_(rule_->alike_in_context()) {}

RecordDeflate::~RecordDeflate() = default;

void RecordDeflate::start(DeflateSink& sink) {
  writer_.start(sink);
  block_start_ = 0;
  filled_ = 0;
  std::fill_n(places_.get(), std::size_t{1} << kPlaceBits, 0u);
  std::fill_n(contexts_.get(), std::size_t{1} << kContextBits, 0u);
  recent_distances_.fill(0);
  lengths_next_place_ = kNoPlace;
  previous_record_ = kNoPlace;
  record_search_from_ = 0;
  statistics_ = {};
  rule_->start();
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
  lengths_next_place_ = kNoPlace;
  previous_record_ = previous_record_ != kNoPlace && previous_record_ >= shift
                         ? previous_record_ - shift
                         : kNoPlace;
  record_search_from_ = record_search_from_ > shift ? record_search_from_ - shift : 0;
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

void RecordDeflate::note_place(std::size_t at) {
  lengths_next_place_ = kNoPlace;
  const std::uint8_t* const here = buffer_.get() + at;
  const std::uint32_t head = load32(here);
  places_[hash_of(head, kPlaceBits)] = static_cast<std::uint32_t>(at + 1);
  if (at >= 8) context_entry(here, head) = static_cast<std::uint32_t>(at + 1);
}

void RecordDeflate::check_copy(std::size_t at, std::size_t length, std::uint32_t distance) const {
  HARVOLIN_ASSERT(distance >= 1 && distance <= at, "a copy reaches back into the stream");
  HARVOLIN_ASSERT(at + length <= filled_, "a copy covers input only");
  HARVOLIN_ASSERT(common_length(buffer_.get() + at - distance, buffer_.get() + at, length) ==
                      length,
                  "a copy equals the bytes it stands for");
}

void RecordDeflate::encode_block(bool final) {
  const std::size_t end = filled_;
  std::memset(buffer_.get() + end, 0, kSlack);
  tokens_.clear();
  const std::uint8_t* const data = buffer_.get();
  std::size_t at = block_start_;
  while (at < end) {
    const std::size_t record =
        rule_->next_record_start(data, std::max(at, record_search_from_), end);
    match_with_tables(at, record);
    if (record == end) {
      // A record's start cut by the block's end is looked for again.
      const std::size_t cut = rule_->record_mark_size() - 1;
      record_search_from_ = std::max(record_search_from_, end - std::min(end, cut));
      break;
    }
    const std::size_t next_record = rule_->next_record_start(data, record + 1, end);
    at = record;
    if (previous_record_ != kNoPlace && record - previous_record_ <= kMaxDistance) {
      at = rule_->follow_previous_record(*this, record, next_record, record - previous_record_);
      HARVOLIN_ASSERT(at >= record && at <= next_record, "a walk stays in its record");
      ++statistics_.records_followed;
      statistics_.bytes_followed += at - record;
    }
    previous_record_ = record;
    record_search_from_ = next_record;
  }
  HARVOLIN_ASSERT(covered_bytes(tokens_.steps()) == end - block_start_,
                  "a block's steps cover its bytes exactly");
  statistics_.bytes += end - block_start_;
  const std::string_view block(reinterpret_cast<const char*>(data + block_start_),
                               end - block_start_);
  writer_.write_block(tokens_, block, final);
}

}  // namespace harvolin
