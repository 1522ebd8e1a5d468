#ifndef HARVOLIN_DEFLATE_DEFLATE_TOKENS_H_
#define HARVOLIN_DEFLATE_DEFLATE_TOKENS_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "deflate/deflate_assert.h"
#include "deflate/deflate_format.h"
#include "deflate/deflate_symbols.h"

namespace harvolin {

/// One step of a deflate stream: a literal byte, or a copy of `length` bytes
/// from `distance` bytes back.
struct DeflateToken {
  std::uint16_t distance;  ///< 0 for a literal; else 1 to 32,768
  std::uint16_t value;     ///< the literal byte, or the length, 3 to 258
};

/// The steps of one deflate block as an encoder finds them, with how often
/// each symbol of deflate's two alphabets comes up in them, counted as the
/// steps are added so that the block's codes need no second pass.
class DeflateTokens {
 public:
  /// Room for `capacity` steps: a block of that many bytes, as every step
  /// covers one byte at least.
  explicit DeflateTokens(std::size_t capacity)
      : tokens_(std::make_unique<DeflateToken[]>(capacity)), capacity_(capacity) {}

  /// Starts a new block: no steps, every count 0.
  void clear() {
    size_ = 0;
    literal_length_counts_.fill(0);
    distance_counts_.fill(0);
  }

  void add_literal(std::uint8_t byte) {
    HARVOLIN_ASSERT(size_ < capacity_, "never more steps than bytes");
    tokens_[size_++] = {0, byte};
    ++literal_length_counts_[byte];
  }

  /// A copy of `length` (kMinMatchLength to kMaxMatchLength) bytes from
  /// `distance` (1 to kMaxDistance) back.
  void add_copy(std::uint32_t distance, std::uint32_t length) {
    HARVOLIN_ASSERT(size_ < capacity_, "never more steps than bytes");
    HARVOLIN_ASSERT(distance >= 1 && distance <= kMaxDistance, "a copy reaches into the window");
    HARVOLIN_ASSERT(length >= kMinMatchLength && length <= kMaxMatchLength,
                    "a copy's length is one deflate tells");
    tokens_[size_++] = {static_cast<std::uint16_t>(distance), static_cast<std::uint16_t>(length)};
    ++literal_length_counts_[length_symbol(length)];
    ++distance_counts_[static_cast<std::size_t>(deflate_symbols::distance_symbol(distance))];
  }

  /// The `count` bytes from `bytes` on, spelled out.
  void add_literals(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) add_literal(bytes[i]);
  }

  /// A copy of `length` (kMinMatchLength or more) bytes from `distance`
  /// back, in as many steps as the longest copy needs. A copy that goes on
  /// from the last step, a copy from the same distance, lengthens it first.
  void add_copies(std::size_t length, std::uint32_t distance) {
    if (size_ != 0) {
      DeflateToken& last = tokens_[size_ - 1];
      if (last.distance == distance && last.value < kMaxMatchLength) {
        const std::size_t added = std::min<std::size_t>(length, kMaxMatchLength - last.value);
        // Never leave a rest too short to be a copy of its own.
        if (length - added == 0 || length - added >= kMinMatchLength) {
          --literal_length_counts_[length_symbol(last.value)];
          last.value = static_cast<std::uint16_t>(last.value + added);
          ++literal_length_counts_[length_symbol(last.value)];
          length -= added;
        }
      }
    }
    while (length > 0) {
      std::size_t piece = std::min<std::size_t>(length, kMaxMatchLength);
      if (length - piece != 0 && length - piece < kMinMatchLength) piece = length - kMinMatchLength;
      add_copy(distance, static_cast<std::uint32_t>(piece));
      length -= piece;
    }
  }
  /// Whether the last step is a copy from `distance` back with room for
  /// `length` bytes more, which add_copies() then adds to it.
  bool lengthens_last_copy(std::uint32_t distance, std::size_t length) const {
    return size_ != 0 && tokens_[size_ - 1].distance == distance &&
           tokens_[size_ - 1].value + length <= kMaxMatchLength;
  }
  bool empty() const { return size_ == 0; }
  std::span<const DeflateToken> steps() const { return {tokens_.get(), size_}; }

  /// How often each literal/length symbol comes up; the end of the block is
  /// not counted.
  const std::array<std::uint32_t, deflate_format::kLiteralLengthSymbols>& literal_length_counts() const {
    return literal_length_counts_;
  }
  const std::array<std::uint32_t, deflate_format::kDistanceSymbols>& distance_counts() const {
    return distance_counts_;
  }

 private:
  static constexpr std::uint32_t kMinMatchLength = deflate_format::kMinMatchLength;
  static constexpr std::uint32_t kMaxMatchLength = deflate_format::kMaxMatchLength;
  static constexpr std::uint32_t kMaxDistance = deflate_format::kMaxDistance;

  static std::size_t length_symbol(std::uint32_t length) {
    return deflate_format::kFirstLengthSymbol + deflate_symbols::kLengthIndex[length];
  }

  std::unique_ptr<DeflateToken[]> tokens_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::array<std::uint32_t, deflate_format::kLiteralLengthSymbols> literal_length_counts_{};
  std::array<std::uint32_t, deflate_format::kDistanceSymbols> distance_counts_{};
};

}  // namespace harvolin

#endif  // HARVOLIN_DEFLATE_DEFLATE_TOKENS_H_
