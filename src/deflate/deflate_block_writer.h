#ifndef HARVOLIN_DEFLATE_DEFLATE_BLOCK_WRITER_H_
#define HARVOLIN_DEFLATE_DEFLATE_BLOCK_WRITER_H_

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "deflate/bit_writer.h"
#include "deflate/deflate_encoder.h"
#include "deflate/deflate_format.h"
#include "deflate/deflate_tokens.h"
#include "deflate/huffman_code.h"

namespace harvolin {

/// Writes a deflate stream block by block (RFC 1951, 3.2): each block in
/// whichever form is smallest for its tokens (dynamic Huffman codes built
/// from their frequencies, the fixed codes, or stored as they are) through a
/// BitWriter. Its memory is fixed.
class DeflateBlockWriter {
 public:
  /// Starts a new stream that goes to `sink`.
  void start(DeflateSink& sink);
  /// Writes one block of `tokens`, which spell out `bytes` exactly (the
  /// block's input, for the stored form); `final` marks the stream's last
  /// block, after which everything written reaches the sink.
  void write_block(const DeflateTokens& tokens, std::string_view bytes, bool final);

 private:
  static constexpr std::size_t kLiteralLengthSymbols = deflate_format::kLiteralLengthSymbols;
  static constexpr std::size_t kDistanceSymbols = deflate_format::kDistanceSymbols;
  static constexpr std::size_t kCodeLengthSymbols = deflate_format::kCodeLengthSymbols;

  /// One code of the code length alphabet with its extra bits, for the
  /// dynamic block's header.
  struct CodeLengthStep {
    std::uint8_t symbol;
    std::uint8_t extra;
  };

  /// Takes the counts of the symbols of `tokens`, and one end of block.
  void count_symbols(const DeflateTokens& tokens);
  /// Builds the dynamic codes and the header that describes them; returns
  /// the block's size in bits in that form.
  std::uint64_t plan_dynamic_block();
  /// The block's size in bits with the fixed codes.
  std::uint64_t fixed_block_bits() const;
  /// Writes the tokens with the current codes.
  void write_tokens(std::span<const DeflateToken> tokens);
  void write_dynamic_block(std::span<const DeflateToken> tokens, bool final);
  void write_fixed_block(std::span<const DeflateToken> tokens, bool final);
  void write_stored_blocks(std::string_view bytes, bool final);
  /// Sets the code of each symbol from the lengths of the codes in use.
  void set_codes();

  BitWriter bits_;
  HuffmanCodeBuilder builder_;
  std::array<std::uint32_t, kLiteralLengthSymbols> literal_length_counts_{};
  std::array<std::uint32_t, kDistanceSymbols> distance_counts_{};
  std::array<std::uint8_t, kLiteralLengthSymbols> literal_length_lengths_{};
  std::array<std::uint8_t, kDistanceSymbols> distance_lengths_{};
  std::array<std::uint16_t, kLiteralLengthSymbols> literal_length_codes_{};
  std::array<std::uint16_t, kDistanceSymbols> distance_codes_{};
  std::array<std::uint32_t, kCodeLengthSymbols> code_length_counts_{};
  std::array<std::uint8_t, kCodeLengthSymbols> code_length_lengths_{};
  std::array<std::uint16_t, kCodeLengthSymbols> code_length_codes_{};
  /// The dynamic header's code lengths, run-length coded.
  std::array<CodeLengthStep, kLiteralLengthSymbols + kDistanceSymbols> steps_{};
  std::size_t step_count_ = 0;
  std::size_t literal_length_used_ = 0;  ///< HLIT + 257
  std::size_t distance_used_ = 0;        ///< HDIST + 1
  std::size_t code_length_used_ = 0;     ///< HCLEN + 4
};

}  // namespace harvolin

#endif  // HARVOLIN_DEFLATE_DEFLATE_BLOCK_WRITER_H_
