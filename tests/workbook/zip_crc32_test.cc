/*
 * Checks zip_crc32 against zlib, which serves as the reference throughout. One group of checks
 * hands over whole buffers at varying lengths, start offsets and starting CRCs, and compares the
 * results directly. Another feeds a buffer in pieces, passing each returned value into the next
 * call, and expects the CRC that zlib gives for the whole. The rest cover empty input and whether
 * the reported path agrees with the processor's features. Input bytes come from fixed seeds or
 * constant fills, so a failure repeats on the next run.
 */
#include "workbook/zip_crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <random>
#include <vector>

namespace harvolin {
namespace {

/// Whether this processor has what the carry-less multiply path needs.
#if defined(__x86_64__)
bool processor_has_clmul() {
  // Sets up the feature data that __builtin_cpu_supports reads; both features must be present for
  // a true result.
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}
#else
bool processor_has_clmul() { return false; }
#endif

/// zlib's CRC of `size` bytes at `bytes`, continuing from `crc`.
std::uint32_t zlib_crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size) {
  // crc32_z takes a size_t length, where crc32 takes a narrower uInt. The cast drops the upper
  // half of uLong where that is 64 bits wide; a CRC fills only 32.
  return static_cast<std::uint32_t>(crc32_z(crc, bytes, size));
}

/// `size` bytes from an engine seeded with `seed`.
std::vector<std::uint8_t> random_bytes(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(byte(engine));
  return bytes;
}

enum class Fill { kRandom, kZeros, kOnes };

/// `size` bytes filled as `fill` says.
std::vector<std::uint8_t> filled(Fill fill, std::size_t size) {
  // The seed is fixed, so a longer buffer begins with the same bytes as a shorter one.
  if (fill == Fill::kRandom) return random_bytes(size, 20261218);
  return std::vector<std::uint8_t>(size, fill == Fill::kZeros ? 0x00 : 0xFF);
}

/// 0 to `last`, every one.
std::vector<std::size_t> every_size_up_to(std::size_t last) {
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= last; ++size) sizes.push_back(size);
  return sizes;
}

/// One byte under, on and over each multiple of 64 up to `last_step`.
std::vector<std::size_t> around_the_steps_up_to(std::size_t last_step) {
  std::vector<std::size_t> sizes;
  for (std::size_t step = 64; step <= last_step; step += 64) {
    // Step 64 adds 63, 64 and 65, so the largest size is last_step + 1 when last_step is a
    // multiple of 64.
    sizes.insert(sizes.end(), {step - 1, step, step + 1});
  }
  return sizes;
}

// A row of the table below. Sizes, offsets and starting values are combined in full: 601 sizes at
// 16 offsets from 2 starts make 19232 comparisons.
struct WholeInputCase {
  const char* what;
  Fill fill;
  std::vector<std::size_t> sizes;
  std::size_t offsets;  ///< each size is read at offsets 0 to offsets - 1
};

TEST(ZipCrc32, MatchesZlibForEachLengthOffsetAndStartingValue) {
  const std::size_t kMiB = std::size_t{1} << 20;
  const WholeInputCase cases[] = {
      {"random bytes of every short length", Fill::kRandom, every_size_up_to(600), 16},
      {"random bytes around the 64-byte steps", Fill::kRandom, around_the_steps_up_to(4096), 16},
      {"a few MB of random bytes", Fill::kRandom, {3 * kMiB + 13, 5 * kMiB}, 4},
      {"zero bytes", Fill::kZeros, around_the_steps_up_to(1024), 3},
      {"zero bytes, a few MB", Fill::kZeros, {2 * kMiB + 5}, 2},
      {"0xFF bytes", Fill::kOnes, around_the_steps_up_to(1024), 3},
      {"0xFF bytes, a few MB", Fill::kOnes, {2 * kMiB + 5}, 2},
  };
  // A fresh CRC, and one carried in from earlier bytes.
  const std::uint32_t starts[] = {0, zlib_crc32(0, random_bytes(37, 7).data(), 37)};
  for (const WholeInputCase& c : cases) {
    std::size_t largest = 0;
    for (std::size_t size : c.sizes) largest = std::max(largest, size);
    // The extra bytes keep the longest read inside the buffer at the highest offset: 600 + 16
    // gives 616 bytes, and offset 15 reads up to index 614.
    const std::vector<std::uint8_t> bytes = filled(c.fill, largest + c.offsets);
    for (std::size_t size : c.sizes) {
      for (std::size_t offset = 0; offset < c.offsets; ++offset) {
        for (std::uint32_t start : starts) {
          const std::uint8_t* data = bytes.data() + offset;
          // ASSERT ends the test at the first mismatch, which avoids thousands of repeated
          // failures.
          ASSERT_EQ(zip_crc32(start, data, size), zlib_crc32(start, data, size))
              << c.what << ": " << size << " bytes at offset " << offset << ", from " << start;
        }
      }
    }
  }
}

TEST(ZipCrc32, RunningValueOverPiecesEqualsTheWholeInputsCrc) {
  // Piece sizes, taken in turn until the input runs out.
  const std::vector<std::size_t> cuts[] = {
      {1}, {63}, {64}, {65}, {0, 7, 64, 129}, {4096, 1, 191}, {100000},
  };
  const std::vector<std::uint8_t> bytes = random_bytes(300001, 42);
  const std::uint32_t whole = zlib_crc32(0, bytes.data(), bytes.size());
  for (const std::vector<std::size_t>& cut : cuts) {
    std::uint32_t crc = 0;
    std::size_t done = 0;
    for (std::size_t piece = 0; done < bytes.size(); ++piece) {
      // The last piece is trimmed to what is left: {100000} gives three full pieces, then 1 byte.
      // A zero size leaves `done` unchanged, so each list needs at least one nonzero size for the
      // loop to end.
      const std::size_t size = std::min(cut[piece % cut.size()], bytes.size() - done);
      crc = zip_crc32(crc, bytes.data() + done, size);
      done += size;
    }
    EXPECT_EQ(crc, whole) << "pieces of " << ::testing::PrintToString(cut);
  }
}

TEST(ZipCrc32, RunningValueOverRandomPiecesEqualsTheWholeInputsCrc) {
  std::mt19937_64 engine(99);
  std::uniform_int_distribution<std::size_t> piece_size(0, 700);
  const std::vector<std::uint8_t> bytes = random_bytes(200000, 43);
  std::uint32_t crc = 0;
  for (std::size_t done = 0; done < bytes.size();) {
    // Draws of 0 are allowed and put empty calls between the others.
    const std::size_t size = std::min(piece_size(engine), bytes.size() - done);
    crc = zip_crc32(crc, bytes.data() + done, size);
    done += size;
  }
  EXPECT_EQ(crc, zlib_crc32(0, bytes.data(), bytes.size()));
}

TEST(ZipCrc32, NoBytesLeaveTheValueAsItIs) {
  const std::uint8_t byte = 0x5A;
  const std::uint32_t crc = zlib_crc32(0, &byte, 1);
  // The expected value is `crc` itself, because zlib returns 0 for a null buffer.
  EXPECT_EQ(zip_crc32(crc, nullptr, 0), crc);
  EXPECT_EQ(zip_crc32(crc, &byte, 0), crc);
}

TEST(ZipCrc32, TakesTheCarrylessMultiplyPathWhereTheProcessorHasIt) {
  // Equality fails both ways: when the path is used without processor support, and when it is
  // supported but not used.
  EXPECT_EQ(zip_crc32_uses_clmul(), processor_has_clmul());
  std::cout << "[          ] zip_crc32 path: "
            << (zip_crc32_uses_clmul() ? "carry-less multiply" : "zlib") << '\n';
}

}  // namespace
}  // namespace harvolin
