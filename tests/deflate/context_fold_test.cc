#include "deflate/context_fold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace harvolin {
namespace {

/// `eight_bytes` folded one byte at a time, as ContextFold says it folds.
std::uint64_t folded_byte_by_byte(std::uint64_t eight_bytes, AlikeBytes alike) {
  std::uint64_t folded = 0;
  for (int at = 0; at < 64; at += 8) {
    auto byte = static_cast<unsigned>(eight_bytes >> at & 0xFF);
    if (byte >= alike.first && byte < unsigned{alike.first} + alike.count) byte = alike.first;
    folded |= std::uint64_t{byte} << at;
  }
  return folded;
}

TEST(ContextFold, FoldsTheAlikeBytesAndNoOther) {
  const AlikeBytes cases[] = {
      {'0', 10},   // digits
      {'A', 26},   // capital letters
      {1, 0x7F},   // every ASCII byte but NUL
      {0x7F, 1},   // the last ASCII byte alone
      {1, 1},      // the first one alone
      {'x', 0},    // none
  };
  std::mt19937_64 engine(20261218);
  for (const AlikeBytes alike : cases) {
    SCOPED_TRACE(testing::Message() << "from " << int{alike.first} << ", " << int{alike.count});
    const ContextFold fold(alike);
    // Every byte value in every place, and random words.
    for (unsigned byte = 0; byte < 256; ++byte) {
      for (int at = 0; at < 64; at += 8) {
        const std::uint64_t word = 0x2020202020202020u ^ (std::uint64_t{byte ^ 0x20u} << at);
        ASSERT_EQ(fold(word), folded_byte_by_byte(word, alike)) << byte << " at " << at;
      }
    }
    for (int i = 0; i < 10000; ++i) {
      const std::uint64_t word = engine();
      ASSERT_EQ(fold(word), folded_byte_by_byte(word, alike)) << std::hex << word;
    }
  }
}

}  // namespace
}  // namespace harvolin
