#ifndef HARVOLIN_WORKBOOK_BIT_WRITER_H_
#define HARVOLIN_WORKBOOK_BIT_WRITER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "workbook/deflate_encoder.h"

namespace harvolin {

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

  /// Writes the `count` (0 to 32) low bits of `bits`, the least significant
  /// first; the bits above them must be 0.
  void put(std::uint32_t bits, int count) {
    bits_ |= static_cast<std::uint64_t>(bits) << bit_count_;
    bit_count_ += count;
    if (bit_count_ >= 32) store_four_bytes();
  }

  /// Pads with 0 bits to the next byte boundary.
  void align_to_byte() {
    put(0, (8 - bit_count_ % 8) % 8);
    while (bit_count_ > 0) store_byte();
  }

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

  void store_four_bytes() {
    char* out = buffer_.get() + size_;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(bits_ >> (8 * i));
    size_ += 4;
    bits_ >>= 32;
    bit_count_ -= 32;
    if (size_ >= kCapacity) hand_over();
  }
  void store_byte() {
    buffer_[size_++] = static_cast<char>(bits_);
    bits_ >>= 8;
    bit_count_ -= 8;
    if (size_ >= kCapacity) hand_over();
  }
  void hand_over() {
    const std::size_t size = size_;
    size_ = 0;
    if (size > 0) sink_->take(std::string_view(buffer_.get(), size));
  }

  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::uint64_t bits_ = 0;  ///< bits not yet in the buffer, the first lowest
  int bit_count_ = 0;
  DeflateSink* sink_ = nullptr;
};

}  // namespace harvolin

#endif  // HARVOLIN_WORKBOOK_BIT_WRITER_H_
