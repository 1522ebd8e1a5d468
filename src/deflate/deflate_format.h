#ifndef HARVOLIN_DEFLATE_DEFLATE_FORMAT_H_
#define HARVOLIN_DEFLATE_DEFLATE_FORMAT_H_

#include <cstddef>
#include <cstdint>

// Every number the deflate format (RFC 1951) fixes, each defined here once
// with what it means and where it stops; the encoder's own tuning lives
// beside the code it tunes. Sections name the RFC's.
namespace harvolin::deflate_format {

// 3.2.1, 3.2.5: copies.

/// How far back a copy reaches: the sliding window, 32 KiB. An encoder
/// keeps at least this many bytes of the stream behind its position.
inline constexpr std::size_t kWindowSize = 32768;
/// The longest distance a copy tells: the whole window, no more.
inline constexpr std::uint32_t kMaxDistance = kWindowSize;
/// The shortest and the longest copy one length symbol tells.
inline constexpr std::uint32_t kMinMatchLength = 3;
inline constexpr std::uint32_t kMaxMatchLength = 258;

// 3.2.5: the two alphabets.

/// Symbols 0 to 255 of the literal/length alphabet are the bytes.
inline constexpr std::size_t kLiterals = 256;
/// The literal/length symbol that ends a block.
inline constexpr std::size_t kEndOfBlock = kLiterals;
/// The first of the length symbols (257 to 285), one per range of lengths.
inline constexpr std::size_t kFirstLengthSymbol = kEndOfBlock + 1;
inline constexpr std::size_t kLengthSymbols = 29;
/// The literal/length alphabet: 286 symbols in use, 288 in the fixed code
/// (286 and 287 never occur in a stream).
inline constexpr std::size_t kLiteralLengthSymbols = 288;
/// The distance alphabet: 30 symbols in use (the fixed code has 32, the
/// last two never occurring).
inline constexpr std::size_t kDistanceSymbols = 30;
/// The most extra bits after a length symbol and after a distance symbol.
inline constexpr int kMaxLengthExtraBits = 5;
inline constexpr int kMaxDistanceExtraBits = 13;

// 3.2.2, 3.2.7: Huffman codes.

/// The longest code of the literal/length and distance alphabets.
inline constexpr int kMaxCodeLength = 15;
/// The code length alphabet of a dynamic block's header: lengths 0 to 15,
/// then 16 (repeat the previous length 3 to 6 times), 17 (repeat zero 3 to
/// 10 times), 18 (repeat zero 11 to 138 times).
inline constexpr std::size_t kCodeLengthSymbols = 19;
inline constexpr std::uint8_t kRepeatPrevious = 16;
inline constexpr std::uint8_t kRepeatZeroShort = 17;
inline constexpr std::uint8_t kRepeatZeroLong = 18;
/// The fewest and the most lengths each repeat symbol stands for.
inline constexpr std::size_t kMinRepeat = 3;
inline constexpr std::size_t kMaxRepeatPrevious = 6;
inline constexpr std::size_t kMaxRepeatZeroShort = 10;
inline constexpr std::size_t kMinRepeatZeroLong = kMaxRepeatZeroShort + 1;
inline constexpr std::size_t kMaxRepeatZeroLong = 138;
/// The longest code of the code length alphabet: its lengths are written
/// in 3 bits.
inline constexpr int kMaxCodeLengthCodeLength = 7;
inline constexpr int kCodeLengthLengthBits = 3;

// 3.2.3: block headers.

/// The first bit of a block: 1 on the stream's last.
inline constexpr int kFinalBits = 1;
/// The two bits that name a block's form.
inline constexpr int kBlockTypeBits = 2;
inline constexpr std::uint32_t kStoredType = 0;
inline constexpr std::uint32_t kFixedType = 1;
inline constexpr std::uint32_t kDynamicType = 2;
/// A dynamic block's counts: HLIT (literal/length codes less 257), HDIST
/// (distance codes less 1), HCLEN (code length codes less 4).
inline constexpr int kHlitBits = 5;
inline constexpr int kHdistBits = 5;
inline constexpr int kHclenBits = 4;
inline constexpr std::size_t kMinLiteralLengthCodes = kFirstLengthSymbol;
inline constexpr std::size_t kMinDistanceCodes = 1;
inline constexpr std::size_t kMinCodeLengthCodes = 4;
/// The bits of a dynamic block's header before its code length code.
inline constexpr int kDynamicHeaderBits =
    kFinalBits + kBlockTypeBits + kHlitBits + kHdistBits + kHclenBits;

// 3.2.4: stored blocks.

/// A stored block's length and its complement, 16 bits each, after the
/// header is padded to a byte.
inline constexpr int kStoredLengthBits = 16;
/// The most bytes one stored block holds.
inline constexpr std::size_t kMaxStoredSize = (std::size_t{1} << kStoredLengthBits) - 1;

// 3.2.6: the fixed codes.

/// The literal/length symbols below each bound have fixed codes of 8, 9, 7
/// and 8 bits.
inline constexpr std::size_t kFixed8BitsBelow = 144;
inline constexpr std::size_t kFixed9BitsBelow = 256;
inline constexpr std::size_t kFixed7BitsBelow = 280;
/// Every distance symbol's fixed code has 5 bits.
inline constexpr int kFixedDistanceLength = 5;

/// The most bits one copy takes in a block: its length's code and extra
/// bits, then its distance's.
inline constexpr int kMaxCopyBits =
    kMaxCodeLength + kMaxLengthExtraBits + kMaxCodeLength + kMaxDistanceExtraBits;

static_assert(kMaxDistance == kWindowSize, "a copy reaches back over the whole window");
static_assert(kMaxDistance <= (std::uint32_t{1} << 16), "a distance fits a step's 16 bits");
static_assert(kMaxMatchLength < (std::uint32_t{1} << 16), "a length fits a step's 16 bits");
static_assert(kFirstLengthSymbol + kLengthSymbols <= kLiteralLengthSymbols,
              "the length symbols are of the literal/length alphabet");
static_assert(kLiteralLengthSymbols - kMinLiteralLengthCodes < (std::size_t{1} << kHlitBits) + 2,
              "HLIT tells every used literal/length code");
static_assert(kDistanceSymbols - kMinDistanceCodes < (std::size_t{1} << kHdistBits),
              "HDIST tells every distance code");
static_assert(kCodeLengthSymbols - kMinCodeLengthCodes < (std::size_t{1} << kHclenBits),
              "HCLEN tells every code length code");
static_assert(kMaxCodeLengthCodeLength < (1 << kCodeLengthLengthBits),
              "a code length code's length fits its 3 bits");
static_assert(kMaxCodeLength < kRepeatPrevious, "the repeat symbols follow the lengths");

}  // namespace harvolin::deflate_format

#endif  // HARVOLIN_DEFLATE_DEFLATE_FORMAT_H_
