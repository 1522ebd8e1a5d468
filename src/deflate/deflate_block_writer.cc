/*
 * Writes blocks of deflate tokens, each as the block type with the lowest computed price.
 * write_block() counts the symbols, prices the fixed and dynamic forms from those counts and the
 * stored form from the byte count, and only then writes. Planning the dynamic form leaves its code
 * lengths and header steps in members that write_dynamic_block() reads, so the plan must come
 * first, and write_fixed_block() overwrites two of those length tables. start() must name a sink
 * before the first block; between blocks the bits run on without padding, except where a stored
 * block needs it.
 */
#include "deflate/deflate_block_writer.h"

#include <algorithm>

#include "deflate/deflate_assert.h"
#include "deflate/deflate_symbols.h"

namespace harvolin {
namespace {

using namespace deflate_format;
using deflate_symbols::distance_symbol;
using deflate_symbols::kCodeLengthExtraBits;
using deflate_symbols::kCodeLengthOrder;
using deflate_symbols::kDistanceBase;
using deflate_symbols::kDistanceExtraBits;
using deflate_symbols::kLengthBase;
using deflate_symbols::kLengthExtraBits;
using deflate_symbols::kLengthIndex;

static_assert(kMaxCopyBits <= BitWriter::kMaxPut, "a copy goes out in one write of the bits");

/// The extra bits after a literal/length symbol: none after a literal, the
/// end of a block, or the two symbols that only the fixed code has.
std::uint64_t length_symbol_extra_bits(std::size_t symbol) {
  // Below the first length symbol this unsigned subtraction wraps to a huge value; the first test
  // below rejects that case, the second the symbols past the end of the table.
  const std::size_t index = symbol - kFirstLengthSymbol;
  return symbol >= kFirstLengthSymbol && index < kLengthExtraBits.size() ? kLengthExtraBits[index]
                                                                        : 0;
}

/// The length of a literal/length symbol's fixed code (RFC 1951, 3.2.6).
int fixed_length(std::size_t symbol) {
  // The tests must stay in ascending order, as each takes over where the one before stops: literal
  // 100 has 8 bits, literal 200 has 9 and the end of block, 256, has 7.
  if (symbol < kFixed8BitsBelow) return 8;
  if (symbol < kFixed9BitsBelow) return 9;
  if (symbol < kFixed7BitsBelow) return 7;
  return 8;
}

/// Makes sure a code has at least two symbols, so that it is complete as
/// every inflater expects: unused symbols from the first get a count of 1.
template <std::size_t N>
void use_at_least_two(std::array<std::uint32_t, N>& counts) {
  // If only symbol 5 is used, symbol 0 gets the added count; if none is, symbols 0 and 1 do.
  std::size_t used = 0;
  for (const std::uint32_t count : counts) used += count != 0;
  for (std::size_t symbol = 0; used < 2; ++symbol) {
    if (counts[symbol] == 0) {
      counts[symbol] = 1;
      ++used;
    }
  }
}

/// The number of entries of `lengths` up to its last nonzero one, at least
/// `minimum`.
template <std::size_t N>
std::size_t used_prefix(const std::array<std::uint8_t, N>& lengths, std::size_t minimum) {
  // Trailing zeros need not be sent because the header says how many lengths follow. {3, 0, 2, 0,
  // 0} with a minimum of 1 gives 3: the zero between nonzero lengths stays.
  std::size_t used = N;
  while (used > minimum && lengths[used - 1] == 0) --used;
  return used;
}

}  // namespace

void DeflateBlockWriter::start(DeflateSink& sink) { bits_.start(sink); }

// `bytes` must be the same data that `tokens` encode, since stored blocks write them in place of
// the tokens.
void DeflateBlockWriter::write_block(const DeflateTokens& tokens, std::string_view bytes,
                                     bool final) {
  count_symbols(tokens);
  const std::uint64_t fixed_bits = fixed_block_bits();
  const std::uint64_t dynamic_bits = plan_dynamic_block();
  // Rounded up, and at least 1 because empty data still takes a block. 70,000 bytes need 2 blocks,
  // priced at 2 * 42 + 560,000 = 560,084 bits.
  const std::size_t stored_blocks = std::max<std::size_t>(
      1, (bytes.size() + kMaxStoredSize - 1) / kMaxStoredSize);
  // Each stored block: its header bits, up to 7 to reach a byte, and the
  // size and its complement.
  constexpr std::uint64_t kStoredBlockBits =
      kFinalBits + kBlockTypeBits + 7 + 2 * kStoredLengthBits;
  const std::uint64_t stored_bits =
      stored_blocks * kStoredBlockBits + 8 * std::uint64_t{bytes.size()};
  // The stored price assumes the most padding possible, so it never falls below the real size.
  // Stored blocks must win outright, and a tie between the other two goes to the fixed code.
  if (stored_bits < fixed_bits && stored_bits < dynamic_bits) {
    write_stored_blocks(bytes, final);
  } else if (fixed_bits <= dynamic_bits) {
    write_fixed_block(tokens.steps(), final);
  } else {
    write_dynamic_block(tokens.steps(), final);
  }
  // Flushing after an earlier block would put padding bits where the reader expects the next
  // block's header.
  if (final) bits_.flush();
}

void DeflateBlockWriter::count_symbols(const DeflateTokens& tokens) {
  literal_length_counts_ = tokens.literal_length_counts();
  distance_counts_ = tokens.distance_counts();
  // The block writes this marker once, after its tokens. Counting it here puts it in both prices
  // and ensures that the dynamic code has a code for it.
  literal_length_counts_[kEndOfBlock] = 1;
}

// Ten literals below 144 and no copies cost 3 header bits, 10 * 8 for the literals and 7 for the
// end of block: 90 bits.
std::uint64_t DeflateBlockWriter::fixed_block_bits() const {
  std::uint64_t bits = kFinalBits + kBlockTypeBits;
  for (std::size_t symbol = 0; symbol < kLiteralLengthSymbols; ++symbol) {
    std::uint64_t per_symbol = static_cast<std::uint64_t>(fixed_length(symbol));
    per_symbol += length_symbol_extra_bits(symbol);
    bits += literal_length_counts_[symbol] * per_symbol;
  }
  for (std::size_t symbol = 0; symbol < kDistanceSymbols; ++symbol) {
    bits += distance_counts_[symbol] *
            std::uint64_t{static_cast<std::uint64_t>(kFixedDistanceLength) +
                          kDistanceExtraBits[symbol]};
  }
  return bits;
}

std::uint64_t DeflateBlockWriter::plan_dynamic_block() {
  // use_at_least_two() may invent counts, so it works on copies. The members keep the real counts,
  // from which the data is priced at the end.
  std::array<std::uint32_t, kLiteralLengthSymbols> literal_length_counts = literal_length_counts_;
  std::array<std::uint32_t, kDistanceSymbols> distance_counts = distance_counts_;
  use_at_least_two(literal_length_counts);
  use_at_least_two(distance_counts);
  builder_.build_lengths(literal_length_counts, kMaxCodeLength, literal_length_lengths_);
  builder_.build_lengths(distance_counts, kMaxCodeLength, distance_lengths_);
  literal_length_used_ = used_prefix(literal_length_lengths_, kMinLiteralLengthCodes);
  distance_used_ = used_prefix(distance_lengths_, kMinDistanceCodes);

  // The lengths of both codes as one sequence, with runs shortened by the
  // repeat codes (which may run on from one code into the other).
  std::array<std::uint8_t, kLiteralLengthSymbols + kDistanceSymbols> sequence{};
  // The distance lengths follow directly on the used literal/length ones, without a gap; the two
  // counts in the header tell the reader where to split them.
  std::copy_n(literal_length_lengths_.begin(), literal_length_used_, sequence.begin());
  std::copy_n(distance_lengths_.begin(), distance_used_,
              sequence.begin() + static_cast<std::ptrdiff_t>(literal_length_used_));
  const std::size_t total = literal_length_used_ + distance_used_;
  step_count_ = 0;
  code_length_counts_.fill(0);
  const auto add_step = [this](std::uint8_t symbol, std::uint8_t extra) {
    steps_[step_count_++] = {symbol, extra};
    ++code_length_counts_[symbol];
  };
  for (std::size_t at = 0; at < total;) {
    const std::uint8_t length = sequence[at];
    std::size_t run = 1;
    while (at + run < total && sequence[at + run] == length) ++run;
    at += run;
    if (length == 0) {
      // A run of 145 zeros takes one long repeat of 138 (extra 127) and leaves 7, which become one
      // short repeat (extra 4).
      while (run >= kMinRepeatZeroLong) {
        const std::size_t taken = std::min(run, kMaxRepeatZeroLong);
        add_step(kRepeatZeroLong, static_cast<std::uint8_t>(taken - kMinRepeatZeroLong));
        run -= taken;
      }
      // At most 10 zeros are left here, and one short repeat can cover them all, so no loop is
      // needed.
      if (run >= kMinRepeat) {
        add_step(kRepeatZeroShort, static_cast<std::uint8_t>(run - kMinRepeat));
        run = 0;
      }
    } else {
      // The repeat code copies the length before it, so the first of a run goes out by itself.
      // Nine 5s become a plain 5, a repeat of 6 (extra 3) and two plain 5s.
      add_step(length, 0);
      --run;
      while (run >= kMinRepeat) {
        const std::size_t taken = std::min(run, kMaxRepeatPrevious);
        add_step(kRepeatPrevious, static_cast<std::uint8_t>(taken - kMinRepeat));
        run -= taken;
      }
    }
    // What is left is shorter than the smallest repeat, so at most two lengths go out singly.
    for (; run > 0; --run) add_step(length, 0);
  }
  use_at_least_two(code_length_counts_);
  builder_.build_lengths(code_length_counts_, kMaxCodeLengthCodeLength, code_length_lengths_);
  // These lengths are sent in kCodeLengthOrder, so the zeros to drop are those at the end of that
  // order, not the highest symbols; used_prefix() would not find them.
  code_length_used_ = kCodeLengthSymbols;
  while (code_length_used_ > kMinCodeLengthCodes &&
         code_length_lengths_[kCodeLengthOrder[code_length_used_ - 1]] == 0) {
    --code_length_used_;
  }

  // The price starts with the header: its fixed fields, the lengths of the code length code, and
  // then each step's code with its extra bits.
  std::uint64_t bits = kDynamicHeaderBits + kCodeLengthLengthBits * std::uint64_t{code_length_used_};
  for (std::size_t symbol = 0; symbol < kCodeLengthSymbols; ++symbol) {
    bits += code_length_counts_[symbol] *
            std::uint64_t{static_cast<std::uint64_t>(code_length_lengths_[symbol]) +
                          kCodeLengthExtraBits[symbol]};
  }
  for (std::size_t symbol = 0; symbol < kLiteralLengthSymbols; ++symbol) {
    std::uint64_t per_symbol = literal_length_lengths_[symbol];
    per_symbol += length_symbol_extra_bits(symbol);
    bits += literal_length_counts_[symbol] * per_symbol;
  }
  for (std::size_t symbol = 0; symbol < kDistanceSymbols; ++symbol) {
    bits += distance_counts_[symbol] *
            std::uint64_t{static_cast<std::uint64_t>(distance_lengths_[symbol]) +
                          kDistanceExtraBits[symbol]};
  }
  return bits;
}

// Works from whatever lengths the members hold, so the planned or the fixed lengths must be in
// place before this call.
void DeflateBlockWriter::set_codes() {
  canonical_codes(literal_length_lengths_, literal_length_codes_);
  canonical_codes(distance_lengths_, distance_codes_);
}

void DeflateBlockWriter::write_dynamic_block(std::span<const DeflateToken> tokens, bool final) {
  bits_.put(final ? 1 : 0, kFinalBits);
  bits_.put(kDynamicType, kBlockTypeBits);
  // Each count goes out less its minimum, below which the plan never trims: 270 literal/length
  // codes are written as 13.
  bits_.put(static_cast<std::uint32_t>(literal_length_used_ - kMinLiteralLengthCodes), kHlitBits);
  bits_.put(static_cast<std::uint32_t>(distance_used_ - kMinDistanceCodes), kHdistBits);
  bits_.put(static_cast<std::uint32_t>(code_length_used_ - kMinCodeLengthCodes), kHclenBits);
  for (std::size_t i = 0; i < code_length_used_; ++i) {
    bits_.put(code_length_lengths_[kCodeLengthOrder[i]], kCodeLengthLengthBits);
  }
  canonical_codes(code_length_lengths_, code_length_codes_);
  for (std::size_t i = 0; i < step_count_; ++i) {
    const CodeLengthStep step = steps_[i];
    bits_.put(code_length_codes_[step.symbol], code_length_lengths_[step.symbol]);
    // A plain length has no extra bits, so this put writes nothing for it.
    bits_.put(step.extra, kCodeLengthExtraBits[step.symbol]);
  }
  set_codes();
  write_tokens(tokens);
}

void DeflateBlockWriter::write_fixed_block(std::span<const DeflateToken> tokens, bool final) {
  bits_.put(final ? 1 : 0, kFinalBits);
  bits_.put(kFixedType, kBlockTypeBits);
  // All symbols get their length, even those no token uses, because canonical codes are numbered
  // from the whole set of lengths; leaving some out would shift the others.
  for (std::size_t symbol = 0; symbol < kLiteralLengthSymbols; ++symbol) {
    literal_length_lengths_[symbol] = static_cast<std::uint8_t>(fixed_length(symbol));
  }
  distance_lengths_.fill(kFixedDistanceLength);
  set_codes();
  write_tokens(tokens);
}

void DeflateBlockWriter::write_stored_blocks(std::string_view bytes, bool final) {
  // The test comes last so that empty data still writes one block, of size 0.
  do {
    const std::size_t size = std::min(bytes.size(), kMaxStoredSize);
    const bool last = size == bytes.size();
    // Only the last piece may carry the final mark, or a reader would stop early: 70,000 bytes go
    // out as 65,535 unmarked and then 4,465.
    bits_.put(final && last ? 1 : 0, kFinalBits);
    bits_.put(kStoredType, kBlockTypeBits);
    bits_.align_to_byte();
    bits_.put(static_cast<std::uint32_t>(size), kStoredLengthBits);
    // The mask keeps the complement to 16 bits, as put() requires zeros above its count; size 5
    // gives 0xFFFA.
    bits_.put(static_cast<std::uint32_t>(~size & kMaxStoredSize), kStoredLengthBits);
    bits_.put_bytes(bytes.substr(0, size));
    bytes.remove_prefix(size);
  } while (!bytes.empty());
}

void DeflateBlockWriter::write_tokens(std::span<const DeflateToken> tokens) {
  // The code of each literal (0 to 255), and of each copy length (256 + 3
  // to 256 + 258) with its extra bits, as one piece.
  constexpr std::size_t kLengthPieces = kLiterals;
  // Literals sit at their byte value and copies at 256 plus their length, so one lookup serves
  // both; entries for lengths below 3 stay empty.
  std::array<BitPiece, kLengthPieces + kMaxMatchLength + 1> value_pieces{};
  for (std::size_t byte = 0; byte < kLiterals; ++byte) {
    value_pieces[byte] = {literal_length_codes_[byte], literal_length_lengths_[byte]};
  }
  for (std::uint32_t length = kMinMatchLength; length <= kMaxMatchLength; ++length) {
    const std::size_t index = kLengthIndex[static_cast<std::size_t>(length)];
    const std::size_t symbol = kFirstLengthSymbol + index;
    const int code_length = literal_length_lengths_[symbol];
    // The extra bits go above the code because low bits are written first. Length 12 has base 11
    // and one extra bit, so a 1 lands just past its code.
    value_pieces[kLengthPieces + static_cast<std::size_t>(length)] = {
        literal_length_codes_[symbol] |
            static_cast<std::uint64_t>(length - kLengthBase[index]) << code_length,
        code_length + kLengthExtraBits[index]};
  }
  // Each distance symbol's code, base and bits; a literal takes the last,
  // which writes nothing.
  struct DistanceCode {
    std::uint32_t code;
    std::uint32_t base;
    // Where the extra bits start within the piece; `bit_count` also includes those extra bits.
    std::uint32_t code_length;
    std::uint32_t bit_count;
  };
  std::array<DistanceCode, kDistanceSymbols + 1> distance_code{};
  for (std::size_t symbol = 0; symbol < kDistanceSymbols; ++symbol) {
    distance_code[symbol] = {distance_codes_[symbol], kDistanceBase[symbol],
                             distance_lengths_[symbol],
                             distance_lengths_[symbol] + std::uint32_t{kDistanceExtraBits[symbol]}};
  }
  // A copy goes out as one piece (kMaxCopyBits): its length's code and
  // extra bits (at most 20 bits), then its distance's (at most 28). No branch tells literals
  // from copies: they follow no pattern.
  bits_.put_each(tokens, [&](const DeflateToken& token) {
    const bool copy = token.distance != 0;
    const BitPiece value = value_pieces[copy ? kLengthPieces + token.value : token.value];
    const DistanceCode& distance =
        distance_code[copy ? static_cast<std::size_t>(distance_symbol(token.distance))
                           : kDistanceSymbols];
    // Distance 6 has base 5, so its extra value is 1, placed above the code. For a literal the
    // distance, base and code are all 0, which leaves no bits to add.
    const std::uint64_t distance_bits =
        distance.code | std::uint64_t{token.distance - distance.base} << distance.code_length;
    return BitPiece{value.bits | distance_bits << value.count,
                    value.count + static_cast<int>(distance.bit_count)};
  });
  bits_.put(literal_length_codes_[kEndOfBlock], literal_length_lengths_[kEndOfBlock]);
}

}  // namespace harvolin
