/*
 * Checks that BitWriter packs bits as deflate wants them by comparing its bytes with those of a
 * slow reference that places one bit at a time. One table of cases runs through both put() and
 * put_each(); separate tests cover whole bytes between bits and a restart with bits still waiting.
 * Output reaches the sink in pieces, so each test calls flush() before it looks at the bytes.
 */
#include "deflate/bit_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace harvolin {
namespace {

/// Collects what the writer hands over, and the size of each hand-over.
class CollectingSink final : public DeflateSink {
 public:
  void take(std::string_view compressed) override {
    bytes.append(compressed);
    // The sizes let a test check how much the writer collects before a hand-over.
    pieces.push_back(compressed.size());
  }
  std::string bytes;
  std::vector<std::size_t> pieces;
};

/// The bytes `pieces` make when each bit goes in one at a time, the least
/// significant first, and the last byte is padded with 0 bits: deflate's
/// packing, spelled out without words.
std::string packed_bit_by_bit(const std::vector<BitPiece>& pieces) {
  std::string bytes;
  // Starting as if a byte were full makes the first bit open a new one, and no bits at all give an
  // empty string.
  int used = 8;
  for (const BitPiece& piece : pieces) {
    for (int bit = 0; bit < piece.count; ++bit) {
      if (used == 8) {
        bytes.push_back('\0');
        used = 0;
      }
      // The pieces {0b101, 3} and {0b11, 2} fill bits 0 to 4 and give 0b11101, or 0x1D.
      const auto value = static_cast<unsigned char>(bytes.back()) |
                         static_cast<unsigned>((piece.bits >> bit) & 1u) << used;
      bytes.back() = static_cast<char>(value);
      ++used;
    }
  }
  return bytes;
}

/// `count` pieces of 0 to `max_count` bits with random contents.
std::vector<BitPiece> random_pieces(std::size_t count, int max_count, std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  std::uniform_int_distribution<int> width(0, max_count);
  std::vector<BitPiece> pieces;
  for (std::size_t i = 0; i < count; ++i) {
    const int bits = width(engine);
    // Shifting a 64-bit value by 64 is undefined, so a width of 0 gets its mask separately; a
    // width of 3 shifts by 61 and leaves 0b111.
    const std::uint64_t mask = bits == 0 ? 0 : ~std::uint64_t{0} >> (64 - bits);
    pieces.push_back({engine() & mask, bits});
  }
  return pieces;
}

struct PutCase {
  const char* name;
  std::vector<BitPiece> pieces;
};

// GoogleTest finds this by argument lookup and prints the name instead of the raw contents.
void PrintTo(const PutCase& test_case, std::ostream* out) { *out << test_case.name; }

// Edge cases come first, then random pieces from fixed seeds. The last case averages 28 bits a
// piece, so its 40,000 pieces come to about 140,000 bytes.
std::vector<PutCase> put_cases() {
  return {
      {"nothing", {}},
      {"one bit", {{1, 1}}},
      {"single bits that fill a byte and start the next", std::vector<BitPiece>(9, {1, 1})},
      {"a piece of no bits between others", {{0b101, 3}, {0, 0}, {0b11, 2}}},
      {"the widest piece, alone", {{0x00AB'CDEF'0123'4567, BitWriter::kMaxPut}}},
      {"the widest pieces after 7 bits, so that 63 bits wait at once",
       {{0x7F, 7}, {0x00FF'FFFF'FFFF'FFFF, 56}, {0x0055'5555'5555'5555, 56}, {1, 1}}},
      {"pieces a Huffman code writes: 1 to 15 bits", random_pieces(5000, 15, 1)},
      {"pieces a copy writes: up to 48 bits", random_pieces(5000, 48, 2)},
      {"more than the writer holds before it hands over", random_pieces(40'000, 56, 3)},
  };
}

class BitWriterPuts : public testing::TestWithParam<PutCase> {};

TEST_P(BitWriterPuts, PutPacksEachBitWhereDeflatePutsIt) {
  const PutCase& test_case = GetParam();
  CollectingSink sink;
  BitWriter writer;
  writer.start(sink);
  for (const BitPiece& piece : test_case.pieces) writer.put(piece.bits, piece.count);
  writer.flush();
  // A failure prints the size alone; EXPECT_EQ would print both long strings.
  EXPECT_TRUE(sink.bytes == packed_bit_by_bit(test_case.pieces)) << sink.bytes.size() << " bytes";
  for (const std::size_t size : sink.pieces) EXPECT_LE(size, BitWriter::kCapacity + 7);
}

TEST_P(BitWriterPuts, PutEachWritesWhatPutWrites) {
  const PutCase& test_case = GetParam();
  CollectingSink one_by_one;
  CollectingSink all_at_once;
  BitWriter writer;
  writer.start(one_by_one);
  writer.put(0b10, 2);  // not at a byte boundary when the pieces begin
  for (const BitPiece& piece : test_case.pieces) writer.put(piece.bits, piece.count);
  writer.flush();
  writer.start(all_at_once);
  writer.put(0b10, 2);
  writer.put_each(test_case.pieces, [](const BitPiece& piece) { return piece; });
  writer.flush();
  EXPECT_TRUE(all_at_once.bytes == one_by_one.bytes);
}

INSTANTIATE_TEST_SUITE_P(Pieces, BitWriterPuts, testing::ValuesIn(put_cases()));

TEST(BitWriter, BytesGoOutAsTheyAreAfterTheBitsAlignedToAByte) {
  CollectingSink sink;
  BitWriter writer;
  writer.start(sink);
  writer.put(0b011, 3);
  writer.align_to_byte();
  // Longer than kCapacity, so the bytes cannot all wait in a buffer of that size.
  const std::string bytes(BitWriter::kCapacity + 100, 'x');
  writer.put_bytes(bytes);
  writer.put(0b1, 1);
  writer.flush();
  EXPECT_TRUE(sink.bytes == std::string(1, '\x03') + bytes + std::string(1, '\x01'));
}

TEST(BitWriter, StartForgetsWhatWasNotHandedOver) {
  CollectingSink first;
  CollectingSink second;
  BitWriter writer;
  writer.start(first);
  writer.put(0b11111, 5);
  // Five bits are still waiting here. If they survived the restart, the second sink would get 0x3F
  // instead of 0x01.
  writer.start(second);
  writer.put(0b1, 1);
  writer.flush();
  EXPECT_EQ(first.bytes, "");
  EXPECT_EQ(second.bytes, "\x01");
}

}  // namespace
}  // namespace harvolin
