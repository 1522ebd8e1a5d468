#ifndef HARVOLIN_DEFLATE_BIT_WRITER_H_
#define HARVOLIN_DEFLATE_BIT_WRITER_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "deflate/deflate_assert.h"
#include "deflate/deflate_encoder.h"

namespace harvolin {

/// Some bits to write: the `count` (0 to BitWriter::kMaxPut) low bits of
/// `bits`, the bits above them 0.
struct BitPiece {
  std::uint64_t bits;
  int count;
};

/// Writes bits as deflate packs them: least significant bit first, into
/// bytes that go to a DeflateSink whenever its fixed buffer fills.
class BitWriter {
 public:
  /// How many bytes collect before they go to the sink.
  static constexpr std::size_t kCapacity = 64 * 1024;

  BitWriter() : buffer_(std::make_unique<char[]>(kCapacity + kSlack)) {}

  /// Starts over with nothing written, writing to `sink`.
  void start(DeflateSink& sink) {
    sink_ = &sink;
    size_ = 0;
    bits_ = 0;
    bit_count_ = 0;
  }

  /// The most bits one put() may write.
  static constexpr int kMaxPut = 56;

  /// Writes the `count` (0 to kMaxPut) low bits of `bits`, the least
  /// significant first; the bits above them must be 0.
  void put(std::uint64_t bits, int count) {
    char* out = buffer_.get() + size_;
    append({bits, count}, bits_, bit_count_, out);
    size_ = static_cast<std::size_t>(out - buffer_.get());
    if (size_ >= kCapacity) hand_over();
  }

  /// Writes the bits `encode(item)` gives for each of `items` in turn, as a
  /// BitPiece, as put() would, with the writer's state kept in registers.
  template <typename Items, typename Encode>
  void put_each(const Items& items, Encode encode) {
    std::uint64_t bits = bits_;
    int count = bit_count_;
    char* out = buffer_.get() + size_;
    char* const full = buffer_.get() + kCapacity;
    for (const auto& item : items) {
      append(encode(item), bits, count, out);
      if (out >= full) {
        size_ = static_cast<std::size_t>(out - buffer_.get());
        hand_over();
        out = buffer_.get();
      }
    }
    bits_ = bits;
    bit_count_ = count;
    size_ = static_cast<std::size_t>(out - buffer_.get());
  }

  /// Pads with 0 bits to the next byte boundary.
  void align_to_byte() { put(0, (8 - bit_count_) % 8); }

  /// Writes `bytes` as they are; the writer must be at a byte boundary.
  void put_bytes(std::string_view bytes) {
    while (!bytes.empty()) {
      if (size_ == kCapacity) hand_over();
      const std::size_t size = std::min(bytes.size(), kCapacity - size_);
      std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size),
                buffer_.get() + size_);
      size_ += size;
      bytes.remove_prefix(size);
    }
  }

  /// Pads to a byte boundary and hands everything written to the sink.
  void flush() {
    align_to_byte();
    hand_over();
  }

 private:
  /// Room past kCapacity for the bytes of the last store.
  static constexpr std::size_t kSlack = 8;

  /// Stores the eight bytes of `bits` at `out`, the lowest first.
  static void store_word(char* out, std::uint64_t bits) {
    if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap64(bits);
    std::memcpy(out, &bits, sizeof bits);
  }
  /// Adds `piece` after the `count` (fewer than 8) `bits` not yet written,
  /// then moves their whole bytes to `out`: all eight bytes of the word go
  /// in, and `out` moves past the whole ones, leaving fewer than 8 bits.
  static void append(BitPiece piece, std::uint64_t& bits, int& count, char*& out) {
    HARVOLIN_ASSERT(piece.count >= 0 && piece.count <= kMaxPut, "one write holds 56 bits at most");
    HARVOLIN_ASSERT(piece.bits >> piece.count == 0,
                    "the bits above a write's count are 0");
    bits |= piece.bits << count;
    count += piece.count;
    store_word(out, bits);
    out += count >> 3;
    bits >>= count & ~7;
    count &= 7;
  }
  void hand_over() {
    const std::size_t size = size_;
    size_ = 0;
    if (size > 0) sink_->take(std::string_view(buffer_.get(), size));
  }

  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::uint64_t bits_ = 0;  ///< bits not yet in the buffer, the first lowest
  int bit_count_ = 0;       ///< fewer than 8 between puts
  DeflateSink* sink_ = nullptr;
};

}  // namespace harvolin

#endif  // HARVOLIN_DEFLATE_BIT_WRITER_H_
