/*
 * Checks on the raw bytes that a zip is its local entries back to back, then the central
 * directory, then the end record, with nothing in between. The walk follows the central directory,
 * compares each record with its local header, and carries two positions that must finish at the
 * directory's start and at the end record.
 */
#include "support/zip_layout.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "support/scratch_directory.h"

namespace harvolin::test {
namespace {

/// The little-endian number of `size` bytes at `at` of `bytes`.
std::uint64_t read_le(const std::string& bytes, std::size_t at, int size) {
  // Bytes are taken from the highest down: 0x50 0x4b gives 0x4b50. The unsigned cast keeps a byte
  // above 0x7f from sign-extending over the others.
  if (at + static_cast<std::size_t>(size) > bytes.size()) {
    throw std::runtime_error("The zip ends inside a header");
  }
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

}  // namespace

void expect_exact_zip_layout(const std::filesystem::path& path) {
  const std::string bytes = file_content(path);
  // An end record without a comment is 22 bytes, so its signature must stand exactly there.
  ASSERT_GE(bytes.size(), 22u);
  const std::size_t end_record = bytes.size() - 22;
  ASSERT_EQ(read_le(bytes, end_record, 4), 0x06054b50u) << "no end record at the end";
  const std::uint64_t entries = read_le(bytes, end_record + 10, 2);
  const std::uint64_t directory_size = read_le(bytes, end_record + 12, 4);
  const std::uint64_t directory_start = read_le(bytes, end_record + 16, 4);
  EXPECT_EQ(directory_start + directory_size, end_record);

  std::uint64_t next_local = 0;
  std::size_t central = directory_start;
  for (std::uint64_t entry = 0; entry < entries; ++entry) {
    ASSERT_EQ(read_le(bytes, central, 4), 0x02014b50u) << "entry " << entry;
    const std::size_t name_size = read_le(bytes, central + 28, 2);
    const std::string name = bytes.substr(central + 46, name_size);
    SCOPED_TRACE(name);
    EXPECT_EQ(read_le(bytes, central + 6, 2), 20u) << "version needed";
    EXPECT_EQ(read_le(bytes, central + 30, 2), 0u) << "extra field";
    const std::uint64_t local = read_le(bytes, central + 42, 4);
    EXPECT_EQ(local, next_local) << "a gap before the entry";
    ASSERT_EQ(read_le(bytes, local, 4), 0x04034b50u);
    EXPECT_EQ(read_le(bytes, local + 4, 2), 20u) << "version needed";
    EXPECT_EQ(read_le(bytes, local + 6, 2), read_le(bytes, central + 8, 2)) << "flags";
    EXPECT_EQ(read_le(bytes, local + 8, 2), 8u) << "method";
    EXPECT_EQ(read_le(bytes, central + 10, 2), 8u) << "method";
    // Sizes or a CRC left zero for a trailing data descriptor would differ here.
    EXPECT_EQ(read_le(bytes, local + 14, 4), read_le(bytes, central + 16, 4)) << "CRC";
    EXPECT_EQ(read_le(bytes, local + 18, 4), read_le(bytes, central + 20, 4)) << "size";
    EXPECT_EQ(read_le(bytes, local + 22, 4), read_le(bytes, central + 24, 4)) << "size";
    EXPECT_EQ(read_le(bytes, local + 26, 2), name_size);
    EXPECT_EQ(read_le(bytes, local + 28, 2), 0u) << "extra field";
    EXPECT_EQ(bytes.substr(local + 30, name_size), name);
    // A header at 0 with a 19-byte name and 300 compressed bytes puts the next at 30 + 19 + 300 =
    // 349.
    next_local = local + 30 + name_size + read_le(bytes, central + 20, 4);
    central += 46 + name_size + read_le(bytes, central + 30, 2) + read_le(bytes, central + 32, 2);
  }
  // With no entries, both walks stay at their start, so the directory must begin at 0.
  EXPECT_EQ(next_local, directory_start) << "a gap before the central directory";
  EXPECT_EQ(central, end_record) << "the central directory holds more than its entries";
}

}  // namespace harvolin::test
