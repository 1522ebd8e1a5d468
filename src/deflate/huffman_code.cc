/*
 * Turns symbol frequencies into length-limited code lengths, and code lengths into the
 * bit-reversed codes a block writes. The two steps share no state: canonical_codes() needs just
 * the finished lengths, so build_lengths() comes first. Within the builder, leaves and packages
 * all sit in items_, and the other vectors hold indices into it, which stay good when items_
 * grows.
 */
#include "deflate/huffman_code.h"

#include "deflate/deflate_format.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace harvolin {

void HuffmanCodeBuilder::build_lengths(std::span<const std::uint32_t> frequencies,
                                       int max_length, std::span<std::uint8_t> lengths) {
  if (lengths.size() != frequencies.size()) {
    throw std::invalid_argument("A code needs one length per symbol");
  }
  if (max_length < 1 || max_length > deflate_format::kMaxCodeLength) {
    throw std::invalid_argument("Codes are 1 to 15 bits long, not " + std::to_string(max_length));
  }
  // Unused symbols keep this 0, and the counting at the end increments from it.
  std::fill(lengths.begin(), lengths.end(), std::uint8_t{0});
  items_.clear();
  leaves_.clear();
  for (std::size_t symbol = 0; symbol < frequencies.size(); ++symbol) {
    if (frequencies[symbol] == 0) continue;
    leaves_.push_back(static_cast<std::int32_t>(items_.size()));
    items_.push_back({frequencies[symbol], static_cast<std::int32_t>(symbol), -1, -1});
  }
  const std::size_t used = leaves_.size();
  if (used == 0) return;
  if (used == 1) {
    lengths[static_cast<std::size_t>(items_[0].symbol)] = 1;
    return;
  }
  // This bound also ensures that the last level holds the 2 * used - 2 items taken from it below.
  if (used > (std::size_t{1} << max_length)) {
    throw std::invalid_argument(std::to_string(used) + " symbols do not fit codes of " +
                                std::to_string(max_length) + " bits");
  }
  // Lightest first; equal weights in symbol order, which keeps the result
  // the same wherever it is built.
  std::stable_sort(leaves_.begin(), leaves_.end(), [this](std::int32_t a, std::int32_t b) {
    return items_[static_cast<std::size_t>(a)].weight < items_[static_cast<std::size_t>(b)].weight;
  });

  // Package-merge: the level of the longest codes holds the leaves; each
  // shorter level merges the leaves with the pairs of the level below it.
  level_ = leaves_;
  // Frequencies 1, 1, 2, 4 with max_length 3: depth 2 gives weights 1, 1, 2, 2, 4, 6 and depth 1
  // gives 1, 1, 2, 2, 4, 4, 10, whose first six unfold to lengths 3, 3, 2, 1.
  for (int depth = max_length - 1; depth >= 1; --depth) {
    next_level_.clear();
    std::size_t leaf = 0;
    std::size_t pair = 0;
    // An odd item left at the end of level_ has no partner and is dropped.
    while (leaf < used || pair + 1 < level_.size()) {
      std::uint64_t pair_weight = 0;
      const bool pair_left = pair + 1 < level_.size();
      if (pair_left) {
        pair_weight = items_[static_cast<std::size_t>(level_[pair])].weight +
                      items_[static_cast<std::size_t>(level_[pair + 1])].weight;
      }
      // On equal weights the leaf goes before the package, so the order is fixed.
      if (leaf < used &&
          (!pair_left || items_[static_cast<std::size_t>(leaves_[leaf])].weight <= pair_weight)) {
        next_level_.push_back(leaves_[leaf++]);
      } else {
        next_level_.push_back(static_cast<std::int32_t>(items_.size()));
        items_.push_back({pair_weight, -1, level_[pair], level_[pair + 1]});
        pair += 2;
      }
    }
    level_.swap(next_level_);
  }

  // The 2n - 2 lightest items of the shortest level make the code: a symbol's
  // length is how often its leaf occurs in them, packages unfolded.
  pending_.assign(level_.begin(), level_.begin() + static_cast<std::ptrdiff_t>(2 * used - 2));
  while (!pending_.empty()) {
    // The reference stays valid through the pushes below, as they grow pending_ and not items_.
    const Item& item = items_[static_cast<std::size_t>(pending_.back())];
    pending_.pop_back();
    if (item.symbol >= 0) {
      ++lengths[static_cast<std::size_t>(item.symbol)];
    } else {
      pending_.push_back(item.first);
      pending_.push_back(item.second);
    }
  }
}

// No length may exceed 15, the last index of the tables here, and `codes` needs room for every
// symbol.
void canonical_codes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes) {
  std::array<std::uint16_t, deflate_format::kMaxCodeLength + 1> count{};
  for (const std::uint8_t length : lengths) ++count[length];
  // Unused symbols take up no code space; counted, they would shift the first code of every
  // length.
  count[0] = 0;
  std::array<std::uint16_t, deflate_format::kMaxCodeLength + 1> next{};
  std::uint32_t code = 0;
  for (int bits = 1; bits <= deflate_format::kMaxCodeLength; ++bits) {
    // Lengths 3, 3, 2, 1 give first codes 0, 2 and 6 for 1, 2 and 3 bits.
    code = (code + count[static_cast<std::size_t>(bits - 1)]) << 1;
    next[static_cast<std::size_t>(bits)] = static_cast<std::uint16_t>(code);
  }
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    const int length = lengths[symbol];
    if (length == 0) {
      codes[symbol] = 0;
      continue;
    }
    const std::uint32_t value = next[static_cast<std::size_t>(length)]++;
    std::uint32_t reversed = 0;
    // The 3-bit code 110 (6) becomes 011 (3).
    for (int bit = 0; bit < length; ++bit) reversed |= (value >> bit & 1u) << (length - 1 - bit);
    codes[symbol] = static_cast<std::uint16_t>(reversed);
  }
}

}  // namespace harvolin
