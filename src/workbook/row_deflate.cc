#include "workbook/row_deflate.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "workbook/deflate_symbols.h"

namespace harvolin {
namespace {

using deflate_symbols::distance_extra_bits;
using deflate_symbols::length_extra_bits;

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

/// The little-endian number in the four or eight bytes at `at`.
std::uint32_t load32(const std::uint8_t* at) {
  std::uint32_t value;
  std::memcpy(&value, at, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
  return value;
}
std::uint64_t load64(const std::uint8_t* at) {
  std::uint64_t value;
  std::memcpy(&value, at, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

/// How many bytes from `a` on equal those from `b` on, up to `limit`.
std::size_t common_length(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
  std::size_t length = 0;
  if constexpr (std::endian::native == std::endian::little) {
    while (length + 8 <= limit) {
      std::uint64_t word_a;
      std::uint64_t word_b;
      std::memcpy(&word_a, a + length, sizeof word_a);
      std::memcpy(&word_b, b + length, sizeof word_b);
      if (word_a != word_b) {
        return length + static_cast<std::size_t>(std::countr_zero(word_a ^ word_b)) / 8;
      }
      length += 8;
    }
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

/// The bits a copy of `length` bytes saves over spelling them out, before
/// the `distance_bits` its distance costs beyond its code.
inline std::int32_t copy_saving(std::size_t length, std::int32_t distance_bits) {
  return static_cast<std::int32_t>(length) * kLiteralBits - kCopyBits -
         length_extra_bits(static_cast<unsigned>(length)) - distance_bits;
}

/// `eight_bytes` with every ASCII digit made '0', so that contexts that
/// differ only in their numbers look the same.
std::uint64_t digits_as_zero(std::uint64_t eight_bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  // Bytes 0x30 to 0x39 become 0 to 9; any other byte becomes 10 or more, or
  // has its high bit set.
  const std::uint64_t offset = eight_bytes ^ (0x30 * kOnes);
  const std::uint64_t not_digit = (((offset & ~kHighBits) + 0x76 * kOnes) | offset) & kHighBits;
  const std::uint64_t digit_low_nibbles = ((kHighBits & ~not_digit) >> 7) * 0x0F;
  return eight_bytes & ~digit_low_nibbles;
}

std::uint32_t hash_of(std::uint64_t value, int bits) {
  return static_cast<std::uint32_t>((value * 0x9E3779B97F4A7C15u) >> (64 - bits));
}

}  // namespace

RowDeflate::RowDeflate()
    : buffer_(std::make_unique<std::uint8_t[]>(kBufferSize + kSlack)),
      tokens_(std::make_unique<DeflateToken[]>(kBufferSize)),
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

void RowDeflate::encode_block(bool final) {
  const std::uint8_t* const data = buffer_.get();
  const std::size_t end = filled_;
  std::memset(buffer_.get() + end, 0, kSlack);
  std::size_t count = 0;
  std::size_t at = block_start_;
  Copy copy = at < end ? find_copy(at, end) : Copy{};
  while (at < end) {
    const bool long_recent =
        copy.distance == recent_distances_[0] && copy.length >= kLongRecentCopy;
    if (copy.length != 0 && !long_recent && at + 1 < end) {
      // Lazy matching: a literal first, when the copy from the next byte
      // saves at least as much.
      const Copy next = find_copy(at + 1, end, Search::kAheadOfACopy);
      if (next.length != 0 && next.saving - kLazyLiteralBits + kLiteralBits > copy.saving) {
        tokens_[count++] = {0, data[at]};
        ++at;
        copy = next;
        continue;
      }
    }
    if (copy.length == 0) {
      tokens_[count++] = {0, data[at]};
      ++at;
    } else {
      tokens_[count++] = {static_cast<std::uint16_t>(copy.distance),
                          static_cast<std::uint16_t>(copy.length)};
      at += copy.length;
      remember_distance(copy.distance);
      // A row that differs from the row copied by one byte here, as in the
      // last digit of a cell reference, goes on with the same copy after it.
      const std::size_t resumed = resumed_copy_length(at, end, copy.distance);
      if (resumed != 0) {
        tokens_[count++] = {0, data[at]};
        tokens_[count++] = {static_cast<std::uint16_t>(copy.distance),
                            static_cast<std::uint16_t>(resumed)};
        at += 1 + resumed;
      }
    }
    copy = at < end ? find_copy(at, end) : Copy{};
  }
  writer_.write_block(std::span<const DeflateToken>(tokens_.get(), count),
                      std::string_view(reinterpret_cast<const char*>(data + block_start_),
                                       end - block_start_),
                      final);
}

}  // namespace harvolin
