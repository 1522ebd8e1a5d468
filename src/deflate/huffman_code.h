#ifndef HARVOLIN_DEFLATE_HUFFMAN_CODE_H_
#define HARVOLIN_DEFLATE_HUFFMAN_CODE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace harvolin {

/// Builds the prefix codes of deflate's blocks: the code lengths of an
/// optimal Huffman code whose codes are at most a given length
/// (package-merge), and the canonical codes those lengths stand for.
///
/// The lengths depend on the frequencies alone, ties broken by symbol, so the
/// same frequencies give the same code on every system. The builder keeps its
/// scratch memory from one code to the next; its size depends only on the
/// largest alphabet built.
class HuffmanCodeBuilder {
 public:
  /// Sets `lengths[s]` (same size as `frequencies`) to the length of symbol
  /// s's code: 0 for a symbol of frequency 0, at most `max_length` (1 to 15)
  /// for the others. A single used symbol gets length 1. Throws
  /// std::invalid_argument when more symbols are used than codes of
  /// `max_length` bits can tell apart, or the sizes differ.
  void build_lengths(std::span<const std::uint32_t> frequencies, int max_length,
                     std::span<std::uint8_t> lengths);

 private:
  /// A leaf (one symbol) or a package of two items of the next longer level.
  struct Item {
    std::uint64_t weight;
    std::int32_t symbol;  ///< -1 for a package
    std::int32_t first;   ///< a package's two items, in items_
    std::int32_t second;
  };

  std::vector<Item> items_;
  std::vector<std::int32_t> leaves_;  ///< leaf items, lightest first
  std::vector<std::int32_t> level_;   ///< the items of the level being built
  std::vector<std::int32_t> next_level_;
  std::vector<std::int32_t> pending_;  ///< items still to count, while counting
};

/// The canonical code of each symbol for `lengths` (RFC 1951, 3.2.2), its
/// bits reversed so that writing it least significant bit first puts its
/// first bit first, as deflate's streams are read. Symbols of length 0 get 0.
/// `lengths` must satisfy the Kraft inequality, as build_lengths() gives.
void canonical_codes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes);

}  // namespace harvolin

#endif  // HARVOLIN_DEFLATE_HUFFMAN_CODE_H_
